#pragma once

#include "api/clock.h"
#include "calls/call_path.h"
#include "crypto/serial_chain.h"

#include <QPromise>

#include <memory>
#include <optional>

class WebRtcMedia;

// One remote participant of the current group call: the media link to it
// and what the call controller knows of the participant and of the link.
struct GroupPeer {
    GroupPeer(qint64 userId, std::shared_ptr<WebRtcMedia> media, bool offerer);
    GroupPeer(GroupPeer &&) = default;
    GroupPeer &operator=(GroupPeer &&) = default;

    qint64 userId;
    // The link to the participant; it borrows the capture link's devices.
    std::shared_ptr<WebRtcMedia> media;
    // This side makes the offers (and the ICE restarts) on this link.
    bool offerer;
    // The participant's answer to this side's offer has been applied.
    bool answered = false;
    // The last state that the link reported.
    std::optional<CallLink> link;
    bool wasConnected = false;
    // Counts the participants added during the call: the screens show them in that order.
    quint64 order = 0;
    // From the participant's control messages.
    bool muted = false;
    bool cameraKnown = false;  // a "hello" or "camera" arrived: only then is the camera sent
    bool camera = false;
    bool paused = false;
    // Finished once the attempt to connect the link has ended, with or
    // without success, or when the participant is removed or the call ends;
    // the participant's signalling jobs wait for it. Dropping an unfinished
    // promise finishes it too.
    QPromise<void> ready;
    // The participant's serial chain of signalling jobs.
    SerialChain queue;
    // A pending ICE restart of the link.
    TimerHandle restartTimer;
    // A pending removal of the participant when its link does not come back.
    TimerHandle dropTimer;

    void cancelTimers();
};
