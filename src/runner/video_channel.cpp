/*
 * Answers requests for a video's poster without blocking the channel's thread. A valid path goes
 * to a new worker thread, whose result travels back through a shared optional and is turned into a
 * map, or an empty value when there is no poster.
 */
#include "video_channel.h"

#include "runner_logging.h"
#include "video_poster.h"

#include <QThread>

#include <memory>
#include <optional>

namespace runner {

using namespace velmora::engine;

namespace {

Value posterValue(const std::optional<VideoPoster> &poster) {
    if (!poster)
        return {};
    return ValueMap{{QStringLiteral("jpeg"), poster->jpeg},
                    {QStringLiteral("width"), poster->width},
                    {QStringLiteral("height"), poster->height},
                    {QStringLiteral("duration_ms"), poster->durationMs}};
}

} // namespace

VideoChannel::VideoChannel(Messenger &messenger)
    : _channel(messenger, Side::host, QStringLiteral("brastel.quorin/video")) {
    // The result can be ignored: without the framework grabVideoPoster returns nothing, and the
    // caller gets the empty value.
    initVideoPosters();
    _channel.setHandler([this](const MethodCall &call, Reply reply) { handle(call, std::move(reply)); });
}

VideoChannel::~VideoChannel() = default;

void VideoChannel::handle(const MethodCall &call, Reply reply) {
    if (call.method != QLatin1String("poster")) {
        reply.notImplemented();
        return;
    }
    const Value *pathValue = call.arguments.member(QStringLiteral("path"));
    const QString *path = pathValue ? pathValue->as<QString>() : nullptr;
    if (!path || path->isEmpty()) {
        reply.error(QStringLiteral("bad_args"), QStringLiteral("path"));
        return;
    }
    startPoster(*path, std::move(reply));
}

void VideoChannel::startPoster(const QString &path, Reply reply) {
    // The worker writes the result and only then finishes; the answer is
    // read here, on this object's thread, once it has finished. When this
    // channel is gone by then, the dropped reply tells the caller so.
    auto result = std::make_shared<std::optional<VideoPoster>>();
    auto pending = std::make_shared<Reply>(std::move(reply));
    // The lambda holds its own copies of the path and the result pointer, so neither depends on
    // this call or on the channel still existing.
    QThread *worker = QThread::create([result, path] { *result = grabVideoPoster(path); });
    connect(worker, &QThread::finished, this, [result, pending] { pending->success(posterValue(*result)); });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
    // A thread that could not start is neither running nor finished, while a very quick one
    // already counts as finished. The failed one will not emit finished, so it is deleted and
    // answered here.
    if (!worker->isRunning() && !worker->isFinished()) {
        qCWarning(lcRunner) << "no thread for a video poster";
        delete worker;
        pending->success({});
    }
}

} // namespace runner
