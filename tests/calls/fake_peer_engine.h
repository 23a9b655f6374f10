#pragma once

#include "calls/peer_session.h"

#include <QFuture>
#include <QPromise>

#include <memory>
#include <vector>

// What a fake peer session was asked to do, and the way to make it report
// link states and candidates as a real one would.
struct FakeSessionLog {
    PeerSessionEvents events;
    int offers = 0;
    int answers = 0;
    std::vector<SessionDescription> remote;
    std::vector<IceCandidate> candidates;
    bool closed = false;
    // The control channel: what was sent on it while it was open.
    bool controlOpen = false;
    std::vector<Json> controlSent;  // without the keepalives
    int keepalives = 0;
    bool cameraSending = false;
    std::shared_ptr<MicrophoneCapture> microphone;  // the one sent
    // What stats() reports; while held, only once released.
    PeerStats stats;
    bool holdStats = false;
    std::vector<std::shared_ptr<QPromise<PeerStats>>> heldStats;

    void releaseStats() {
        for (const auto &promise : std::exchange(heldStats, {})) {
            promise->addResult(stats);
            promise->finish();
        }
    }

    // Whether the session sends a microphone that is on.
    bool microphoneEnabled() const;
    // The channel opens, as the peer's end of it would make it.
    void openControl() {
        controlOpen = true;
        events.onControlOpen();
    }
    // The peer sends a control message.
    void receive(const Json &message) { events.onControlText(QString::fromStdString(message.dump())); }
    // The control messages of that type sent so far.
    std::vector<Json> sent(const char *type) const {
        std::vector<Json> found;
        for (const Json &message : controlSent)
            if (message.value("t", std::string()) == type)
                found.push_back(message);
        return found;
    }
};

// A microphone without sound that remembers whether it is on.
class FakeMicrophone final : public MicrophoneCapture {
public:
    void setEnabled(bool enabled) override { _enabled = enabled; }
    void stop() override { _stopped = true; }
    bool on() const { return _enabled && !_stopped; }

private:
    bool _enabled = true;
    bool _stopped = false;
};

inline bool FakeSessionLog::microphoneEnabled() const {
    const auto *sent = dynamic_cast<const FakeMicrophone *>(microphone.get());
    return sent && sent->on();
}

// A peer session without media: descriptions are made and applied at once.
class FakePeerSession final : public PeerSession {
public:
    explicit FakePeerSession(std::shared_ptr<FakeSessionLog> log) : _log(std::move(log)) {}

    QFuture<SessionDescription> createOffer() override {
        ++_log->offers;
        return QtFuture::makeReadyFuture(SessionDescription{QStringLiteral("offer"), QStringLiteral("v=0 offer")});
    }
    QFuture<SessionDescription> createAnswer() override {
        ++_log->answers;
        return QtFuture::makeReadyFuture(SessionDescription{QStringLiteral("answer"), QStringLiteral("v=0 answer")});
    }
    QFuture<void> setLocalDescription(const SessionDescription &) override { return QtFuture::makeReadyFuture(); }
    QFuture<void> setRemoteDescription(const SessionDescription &description) override {
        _log->remote.push_back(description);
        return QtFuture::makeReadyFuture();
    }
    void addIceCandidate(const IceCandidate &candidate) override { _log->candidates.push_back(candidate); }
    bool sendControl(const QString &text) override {
        if (!_log->controlOpen)
            return false;
        Json message = Json::parse(text.toStdString());
        if (message.value("t", std::string()) == "ping")
            ++_log->keepalives;
        else
            _log->controlSent.push_back(std::move(message));
        return true;
    }
    void setCameraSending(bool sending) override { _log->cameraSending = sending; }
    void sendMicrophone(std::shared_ptr<MicrophoneCapture> microphone) override {
        _log->microphone = std::move(microphone);
    }
    void setEncoderLimits(const VideoLimits &) override {}
    QFuture<PeerStats> stats() override {
        if (!_log->holdStats)
            return QtFuture::makeReadyFuture(_log->stats);
        auto promise = std::make_shared<QPromise<PeerStats>>();
        promise->start();
        _log->heldStats.push_back(promise);
        return promise->future();
    }
    QFuture<void> close() override {
        _log->closed = true;
        return QtFuture::makeReadyFuture();
    }

private:
    std::shared_ptr<FakeSessionLog> _log;
};

// Makes fake sessions and keeps the log of each, newest last.
class FakePeerEngine final : public PeerEngine {
public:
    // Without a camera the engine lists none.
    bool hasCamera = true;
    // While held, a listing of the devices answers only once released.
    bool holdDevices = false;
    std::vector<std::shared_ptr<QPromise<QList<MediaDevice>>>> heldDevices;

    QFuture<QList<MediaDevice>> devices() override {
        if (!holdDevices)
            return QtFuture::makeReadyFuture(listed());
        auto promise = std::make_shared<QPromise<QList<MediaDevice>>>();
        promise->start();
        heldDevices.push_back(promise);
        return promise->future();
    }
    void releaseDevices() {
        for (const auto &promise : std::exchange(heldDevices, {})) {
            promise->addResult(listed());
            promise->finish();
        }
    }
    std::shared_ptr<MicrophoneCapture> openMicrophone(const QString &) override {
        return std::make_shared<FakeMicrophone>();
    }
    std::unique_ptr<PeerSession> createSession(const PeerConfig &, PeerSessionEvents events) override {
        auto log = std::make_shared<FakeSessionLog>();
        log->events = std::move(events);
        sessions.push_back(log);
        return std::make_unique<FakePeerSession>(log);
    }
    std::vector<std::shared_ptr<FakeSessionLog>> sessions;

private:
    QList<MediaDevice> listed() const {
        QList<MediaDevice> found{{QStringLiteral("audioinput"), QStringLiteral("mic"), QStringLiteral("mic")}};
        if (hasCamera)
            found.append({QStringLiteral("videoinput"), QStringLiteral("cam"), QStringLiteral("cam")});
        return found;
    }
};
