#pragma once

#include "calls/peer_session.h"

#include <QFuture>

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
};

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
    bool sendControl(const QString &) override { return false; }
    void setCameraSending(bool) override {}
    void setEncoderLimits(const VideoLimits &) override {}
    QFuture<PeerStats> stats() override { return QtFuture::makeReadyFuture(PeerStats{}); }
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
    std::unique_ptr<PeerSession> createSession(const PeerConfig &, PeerSessionEvents events) override {
        auto log = std::make_shared<FakeSessionLog>();
        log->events = std::move(events);
        sessions.push_back(log);
        return std::make_unique<FakePeerSession>(log);
    }
    std::vector<std::shared_ptr<FakeSessionLog>> sessions;
};
