#pragma once

#include <QList>
#include <QString>

#include <optional>

// Where the current call stands.
enum class CallPhase {
    idle,        // no call
    outgoing,    // placed here, ringing at the other side
    incoming,    // ringing here
    connecting,  // answered; the media link is being set up
    active,      // the media link is up
    recovering,  // the link was lost or failed; recovery runs
    ended,       // over; the outcome shows for a moment before idle
};

// Neither idle nor ended.
constexpr bool isLive(CallPhase phase) {
    return phase != CallPhase::idle && phase != CallPhase::ended;
}

// The video state of a one-to-one call.
enum class VideoState { none, requesting, asked, on };

// The current call as the controller describes it. `id`, `peerPhone`,
// `participants` and `max` change while the call runs; the rest never does.
struct CallInfo {
    QString id;  // empty while an outgoing call waits for the service's id
    qint64 conversationId = 0;
    qint64 peerId = 0;  // the callee of an outgoing call, the caller of an incoming one
    bool outgoing = false;
    std::optional<QString> peerPhone;
    bool video = false;
    bool group = false;
    QList<qint64> participants;
    qint64 max = 8;
};
