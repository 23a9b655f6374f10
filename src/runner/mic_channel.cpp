/*
 * Reports whether the camera may be used and which audio input is the default. Each question is
 * answered at once from the current state of the system, with nothing cached, so a change of
 * permissions or devices shows in the next answer.
 */
#include "mic_channel.h"

#include <QAudioDevice>
#include <QDir>
#include <QFile>
#include <QMediaDevices>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace runner {

using namespace velmora::engine;

namespace {

Value statusReply(const QString &status) { return ValueMap{{QStringLiteral("status"), status}}; }

Value defaultInputReply() {
    const QAudioDevice input = QMediaDevices::defaultAudioInput();
    if (input.isNull())
        return statusReply(QStringLiteral("none"));
    return ValueMap{{QStringLiteral("status"), QStringLiteral("ok")},
                    {QStringLiteral("id"), QString::fromUtf8(input.id())}};
}

// Opened and closed at once: the camera itself is never started.
bool refusesAccess(const QString &node) {
    // Non-blocking, so that the open does not wait for the device; close-on-exec keeps the
    // descriptor out of child processes.
    const int descriptor = ::open(QFile::encodeName(node).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor >= 0) {
        ::close(descriptor);
        return false;
    }
    // Only missing permission counts as refusal. A camera that is busy or has just vanished gives
    // another error and is not reported as denied.
    return errno == EACCES || errno == EPERM;
}

} // namespace

MicChannel::MicChannel(Messenger &messenger, QString deviceFolder)
    : _deviceFolder(std::move(deviceFolder)), _channel(messenger, Side::host, QStringLiteral("brastel.quorin/mic")) {
    _channel.setHandler([this](const MethodCall &call, Reply reply) { handle(call, std::move(reply)); });
}

void MicChannel::handle(const MethodCall &call, Reply reply) const {
    if (call.method == QLatin1String("camera"))
        reply.success(statusReply(cameraStatus()));
    else if (call.method == QLatin1String("default"))
        reply.success(defaultInputReply());
    else
        reply.notImplemented();
}

QString MicChannel::cameraStatus() const {
    const QDir folder(_deviceFolder);
    // QDir::System is needed because device nodes are not regular files and would be left out
    // otherwise.
    const QStringList nodes =
        folder.entryList({QStringLiteral("video*")}, QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    if (nodes.isEmpty())
        return QStringLiteral("ok");
    // One node that does not refuse settles it: with video0 refused and video1 opened the answer
    // is "ok".
    for (const auto &node : nodes) {
        if (!refusesAccess(folder.filePath(node)))
            return QStringLiteral("ok");
    }
    return QStringLiteral("denied");
}

} // namespace runner
