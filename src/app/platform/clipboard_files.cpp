/*
 * Works out what a paste delivers by questioning the host in up to two steps. read() first fetches
 * a summary of the clipboard; file paths in it settle the matter at once, and the picture itself
 * is requested only when the summary reports one and no text outranks it. The picture then passes
 * through _png, which yields PNG bytes, and pastedImage, which names them.
 */
#include "platform/clipboard_files.h"

#include "platform/file_drop.h"
#include "platform/host_channels.h"
#include "platform/png_of_dib.h"

#include "api/clock.h"
#include "engine/messenger.h"

#include <QClipboard>
#include <QCoroFuture>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include <stdexcept>

using velmora::engine::MethodChannel;
using velmora::engine::MethodResponse;
using velmora::engine::Side;
using velmora::engine::Value;

namespace {

// A missing key or a value that is not a bool counts as false instead of raising.
bool isTrue(const Value &answer, const char *key) {
    const Value *member = answer.member(QString::fromLatin1(key));
    return member && member->as<bool>() && *member->as<bool>();
}

// The result points to bytes reached through the answer, so it is used only while that answer
// lives. An empty array counts as absent, which lets an empty "png" fall through to "dib".
const QByteArray *nonEmptyBytes(const Value &answer, const char *key) {
    const Value *member = answer.member(QString::fromLatin1(key));
    const QByteArray *bytes = member ? member->as<QByteArray>() : nullptr;
    return bytes && !bytes->isEmpty() ? bytes : nullptr;
}

// The answer's value; none when the channel is not served or reported a failure.
std::optional<Value> valueOf(const MethodResponse &response) {
    if (response.kind() != MethodResponse::Kind::success)
        return std::nullopt;
    return response.value();
}

} // namespace

bool ClipboardFiles::onlyAddress(const QString &text) {
    static const QRegularExpression bareAddress(QStringLiteral("^\\s*(https?|file|data|blob):\\S*\\s*$"));
    return bareAddress.match(text).hasMatch();
}

OutgoingFile ClipboardFiles::pastedImage(QByteArray png, const QDateTime &localNow) {
    // At 14:07:09 the name ends in "T140709.png"; two pictures pasted within the same second get
    // the same name.
    const QString stamp = localNow.toString(QStringLiteral("yyyyMMdd'T'HHmmss"));
    return OutgoingFile::inMemory(QStringLiteral("image-") + stamp + QStringLiteral(".png"), std::move(png));
}

QCoro::Task<std::optional<QByteArray>> ClipboardFiles::_png(Value answer) {
    if (answer.isNull())
        co_return std::nullopt;
    // Null was handled above as "no picture"; any other value that is not a map breaks the
    // channel's contract.
    if (!answer.holds<velmora::engine::ValueMap>())
        throw std::invalid_argument("the clipboard picture is not a map");
    if (const QByteArray *png = nonEmptyBytes(answer, "png"))
        co_return *png;
    if (const QByteArray *dib = nonEmptyBytes(answer, "dib")) {
        const QByteArray bitmap = *dib;
        // The conversion runs on a pool thread with its own reference to the bytes, and the
        // coroutine is suspended meanwhile.
        QFuture<std::optional<QByteArray>> conversion = QtConcurrent::run(pngOfDib, bitmap);
        std::optional<QByteArray> png = co_await conversion;
        co_return png;
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<ClipboardPaste>> ClipboardFiles::read() { return read(HostChannels::messenger()); }

QCoro::Task<std::optional<ClipboardPaste>> ClipboardFiles::read(velmora::engine::Messenger *messenger) {
    if (!messenger)
        co_return std::nullopt;
    MethodChannel clipboard(*messenger, Side::app, channel);
    const QString readMethod = QStringLiteral("read");
    const MethodResponse summaryResponse = co_await clipboard.call(readMethod);
    const std::optional<Value> summary = valueOf(summaryResponse);
    if (!summary || summary->isNull())
        co_return std::nullopt;
    if (!summary->holds<velmora::engine::ValueMap>())
        throw std::invalid_argument("the clipboard summary is not a map");

    const QStringList paths = pathList(summary->member(QStringLiteral("files")));
    if (!paths.isEmpty()) {
        LocalFiles copied = localFiles(paths);
        // Paths that yield neither a file nor a folder end the search without trying the picture.
        // A lone folder still gives a paste, with no files and folders set.
        if (copied.files.isEmpty() && !copied.hadFolder)
            co_return std::nullopt;
        co_return ClipboardPaste{std::move(copied.files), copied.hadFolder};
    }
    if (!isTrue(*summary, "image"))
        co_return std::nullopt;
    // A picture with a caption beside it stays a text paste; a bare address lets the picture win.
    if (isTrue(*summary, "text") && !onlyAddress(QGuiApplication::clipboard()->text()))
        co_return std::nullopt;

    const QString imageMethod = QStringLiteral("image");
    const MethodResponse pictureResponse = co_await clipboard.call(imageMethod);
    const std::optional<Value> picture = valueOf(pictureResponse);
    if (!picture)
        co_return std::nullopt;
    // The clipboard may have changed since the summary, so this answer can be null although a
    // picture was announced; _png then gives none.
    std::optional<QByteArray> png = co_await _png(*picture);
    if (!png)
        co_return std::nullopt;
    ClipboardPaste paste;
    paste.files.append(pastedImage(std::move(*png), Clock::system().now().toLocalTime()));
    co_return paste;
}
