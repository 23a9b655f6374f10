#pragma once

// The WebRTC plug-in's engine with generated sound and a generated picture
// of one solid colour in place of the system's devices, so that each end of
// a call can be told apart by the colour it sends. Ten pictures a second show
// the pages as well as thirty, for a third of the encoding and drawing.
#include "gst_peer_session.h"

class PatternSourceEngine final : public PeerEngine {
public:
    // A videotestsrc pattern: "red", "blue", "green"...
    explicit PatternSourceEngine(const QString &pattern)
        : _camera(QStringLiteral("videotestsrc is-live=true pattern=%1 ! video/x-raw,width=320,height=240,framerate=10/1").arg(pattern)),
          _engine(QList<MediaDevice>{{QStringLiteral("audioinput"), tone, QStringLiteral("Tone")},
                                     {QStringLiteral("videoinput"), _camera, QStringLiteral("Pattern")}}) {}

    std::unique_ptr<PeerSession> createSession(const PeerConfig &config, PeerSessionEvents events) override {
        return _engine.createSession(config, std::move(events));
    }
    QFuture<QList<MediaDevice>> devices() override { return _engine.devices(); }
    std::shared_ptr<CameraCapture> openCamera(const QString &) override { return _engine.openCamera(_camera); }
    std::shared_ptr<MicrophoneCapture> openMicrophone(const QString &) override { return _engine.openMicrophone(tone); }

private:
    inline static const QString tone = QStringLiteral("audiotestsrc is-live=true wave=sine");
    QString _camera;
    GstPeerEngine _engine;
};
