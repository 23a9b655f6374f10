/*
 * Gives an engine without capture devices of its own a working default for each optional call. The
 * captures meet their interfaces but deliver nothing, and the futures are finished when they are
 * returned, so a caller needs no special case for such an engine.
 */
#include "calls/peer_session.h"

#include <atomic>

namespace {

// A camera that delivers no frames.
class FramelessCamera final : public CameraCapture {
public:
    explicit FramelessCamera(QString deviceId) : _deviceId(std::move(deviceId)) {
        // One counter serves every instance and is atomic, so opening the same device twice, even
        // from two threads, gives two track ids, such as frameless-1 and frameless-2.
        static std::atomic<int> counter = 0;
        _trackId = QStringLiteral("frameless-%1").arg(++counter);
    }
    QString trackId() const override { return _trackId; }
    QString deviceId() const override { return _deviceId; }
    QSize size() const override { return {}; }
    void setPreview(std::function<void(const QImage &)>) override {}
    void stop() override {}

private:
    QString _trackId;
    QString _deviceId;
};

// A microphone that delivers no sound.
class SilentMicrophone final : public MicrophoneCapture {
public:
    void setEnabled(bool) override {}
    void stop() override {}
};

} // namespace

QFuture<QList<MediaDevice>> PeerEngine::devices() {
    const QString id = QStringLiteral("default");
    return QtFuture::makeReadyFuture(QList<MediaDevice>{{QStringLiteral("audioinput"), id, id},
                                                        {QStringLiteral("videoinput"), id, id}});
}

std::shared_ptr<CameraCapture> PeerEngine::openCamera(const QString &deviceId) {
    return std::make_shared<FramelessCamera>(deviceId);
}

std::shared_ptr<MicrophoneCapture> PeerEngine::openMicrophone(const QString &) {
    return std::make_shared<SilentMicrophone>();
}

QFuture<void> PeerEngine::stopped() { return QtFuture::makeReadyFuture(); }
