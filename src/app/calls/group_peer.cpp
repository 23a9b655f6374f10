/*
 * Stores what a peer starts with and cancels both of its timers together.
 */
#include "calls/group_peer.h"

GroupPeer::GroupPeer(qint64 userId, std::shared_ptr<WebRtcMedia> media, bool offerer)
    : userId(userId), media(std::move(media)), offerer(offerer) {}

void GroupPeer::cancelTimers() {
    restartTimer.cancel();
    dropTimer.cancel();
}
