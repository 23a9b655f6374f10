/*
 * Answers the application's questions about the system clipboard. The handler holds no state: each
 * call reads the clipboard afresh and replies at once, either with a summary of what is there or
 * with the picture as PNG bytes. Both paths treat a missing clipboard like an empty one.
 */
#include "clipboard_channel.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>

#include <algorithm>

namespace runner {

using namespace velmora::engine;

namespace {

const auto pngFormat = QStringLiteral("image/png");

// The data stays the clipboard's own; callers read it within the same call and do not keep the
// pointer.
const QMimeData *clipboardData() {
    const QClipboard *clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->mimeData(QClipboard::Clipboard) : nullptr;
}

Value clipboardSummary() {
    ValueList files;
    bool text = false;
    bool image = false;
    if (const QMimeData *data = clipboardData()) {
        for (const QUrl &url : data->urls()) {
            if (url.isLocalFile())
                files.emplace_back(url.toLocalFile());
        }
        // Not hasText(): that counts a list of files as text too.
        const QStringList formats = data->formats();
        // Matched by prefix, because the type may carry a parameter: "text/plain;charset=utf-8"
        // counts as well.
        text = std::any_of(formats.cbegin(), formats.cend(),
                           [](const QString &format) { return format.startsWith(QLatin1String("text/plain")); });
        image = data->hasFormat(pngFormat) || data->hasImage();
    }
    return ValueMap{{QStringLiteral("files"), std::move(files)},
                    {QStringLiteral("text"), text},
                    {QStringLiteral("image"), image}};
}

QByteArray pngOf(const QImage &image) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // A null image and a failed encoding both give empty bytes, which clipboardImage turns into a
    // null answer.
    if (image.isNull() || !image.save(&buffer, "PNG"))
        return {};
    return png;
}

Value clipboardImage() {
    const QMimeData *data = clipboardData();
    if (!data)
        return {};
    // PNG bytes on offer are passed on unchanged; decoding and encoding again is only the fallback
    // for images held in another form.
    QByteArray png = data->data(pngFormat);
    if (png.isEmpty() && data->hasImage())
        png = pngOf(qvariant_cast<QImage>(data->imageData()));
    if (png.isEmpty())
        return {};
    return ValueMap{{QStringLiteral("png"), std::move(png)}};
}

} // namespace

ClipboardChannel::ClipboardChannel(Messenger &messenger)
    : _channel(messenger, Side::host, QStringLiteral("brastel.quorin/clipboard")) {
    _channel.setHandler([](const MethodCall &call, Reply reply) {
        if (call.method == QLatin1String("read"))
            reply.success(clipboardSummary());
        else if (call.method == QLatin1String("image"))
            reply.success(clipboardImage());
        else
            reply.notImplemented();
    });
}

} // namespace runner
