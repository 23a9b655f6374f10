/*
 * Asks the runner over a method channel for a video's poster, giving it a file path. Bytes are
 * first written to a work file, whose path then takes the same way. The two videoPoster methods
 * wrap these calls in a time limit and flatten timeouts and errors to none, while the posterFrom
 * methods raise. A call that runs over its limit is not stopped, so the work file is deleted by
 * the call itself and not by whoever waits.
 */
#include "platform/video_posters.h"

#include "platform/host_channels.h"
#include "platform/private_files.h"
#include "platform/time_limit.h"
#include "platform/video_sources.h"

#include "engine/messenger.h"

#include <QDir>
#include <QFile>

#include <stdexcept>
#include <unistd.h>

using velmora::engine::MethodChannel;
using velmora::engine::MethodResponse;
using velmora::engine::Side;
using velmora::engine::Value;
using velmora::engine::ValueMap;

namespace {

// The number may arrive as a 32-bit, a 64-bit or a real value; a real one loses its fraction, so
// 1500.7 gives 1500. A missing member or another type gives 0.
qint64 integerOf(const Value &answer, const char *key) {
    const Value *member = answer.member(QString::fromLatin1(key));
    if (!member)
        return 0;
    if (const auto *small = member->as<qint32>())
        return *small;
    if (const auto *large = member->as<qint64>())
        return *large;
    if (const auto *real = member->as<double>())
        return qint64(*real);
    return 0;
}

QCoro::Task<std::optional<VideoPosterData>> noPoster() { co_return std::nullopt; }

// The outer optional is empty on a timeout, the inner one when the video has no poster. Both
// become none, as does a standard exception.
QCoro::Task<std::optional<VideoPosterData>> orNone(QCoro::Task<std::optional<std::optional<VideoPosterData>>> limited) {
    try {
        std::optional<std::optional<VideoPosterData>> poster = co_await std::move(limited);
        if (poster)
            co_return *poster;
    } catch (const std::exception &) {
    }
    co_return std::nullopt;
}

} // namespace

VideoPosters::VideoPosters(velmora::engine::Messenger *messenger, Clock &clock) : _messenger(messenger), _clock(clock) {}

VideoPosters &VideoPosters::instance() {
    // The messenger is taken once, at the first call. If it is null then, it stays null for this
    // object, and every poster request fails or gives none.
    static VideoPosters posters(HostChannels::messenger(), Clock::system());
    return posters;
}

QCoro::Task<std::optional<VideoPosterData>> VideoPosters::posterFromSource(QString path) {
    if (!_messenger)
        throw std::runtime_error("no host channels");
    MethodChannel video(*_messenger, Side::app, channel);
    Value arguments(ValueMap{{QStringLiteral("path"), Value(path)}});
    const QString method = QStringLiteral("poster");
    const MethodResponse response = co_await video.call(method, std::move(arguments));
    if (response.kind() == MethodResponse::Kind::error)
        throw std::runtime_error("poster: " + response.error().code.toStdString() + ": " +
                                 response.error().message.toStdString());
    if (response.kind() == MethodResponse::Kind::notImplemented)
        throw std::runtime_error("poster: not implemented");
    const Value &answer = response.value();
    const Value *jpeg = answer.member(QStringLiteral("jpeg"));
    // An absent, wrongly typed or empty picture means no poster and is not an error.
    if (!jpeg || !jpeg->as<QByteArray>() || jpeg->as<QByteArray>()->isEmpty())
        co_return std::nullopt;
    co_return VideoPosterData{*jpeg->as<QByteArray>(), int(integerOf(answer, "width")), int(integerOf(answer, "height")),
                              integerOf(answer, "duration_ms")};
}

QCoro::Task<std::optional<VideoPosterData>> VideoPosters::posterFromBytes(QByteArray bytes, QString mime) {
    const QString path = QDir(PrivateFiles::folder())
                             .filePath(PrivateFiles::unguessableName(QStringLiteral("quorin-poster-"),
                                                                     QLatin1Char('.') + videoExtension(mime)));
    const QByteArray native = QFile::encodeName(path);
    try {
        QFile file(path);
        // The runner gets only the path, so the bytes must have left Qt's buffer before the call.
        // NewOnly refuses a name that is already taken.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(bytes) != bytes.size() ||
            !file.flush() || ::fsync(file.handle()) != 0)
            throw std::runtime_error("cannot write " + path.toStdString() + ": " + file.errorString().toStdString());
        file.close();
        // Awaited here, not handed on as a task, because the file must exist until the runner has
        // answered.
        std::optional<VideoPosterData> poster = co_await posterFromSource(path);
        ::unlink(native.constData());
        co_return poster;
    } catch (...) {
        ::unlink(native.constData());
        throw;
    }
}

QCoro::Task<std::optional<VideoPosterData>> VideoPosters::videoPosterFromSource(QString source) {
    // Decided by the prefix alone, so a relative path that begins with "http" gets no poster
    // either.
    if (source.startsWith(QLatin1String("http")))
        return noPoster();
    return orNone(withinLimit(_clock, Clock::Duration(limitMs), posterFromSource(std::move(source))));
}

QCoro::Task<std::optional<VideoPosterData>> VideoPosters::videoPosterFromBytes(QByteArray bytes, QString mime) {
    return orNone(withinLimit(_clock, Clock::Duration(limitMs), posterFromBytes(std::move(bytes), std::move(mime))));
}
