// What the call screens show: whose picture, in which view.
#include "calls/call_service.h"

#include "calls/group_peer.h"
#include "calls/webrtc_media.h"

#include <algorithm>

namespace {

bool showsPicture(const GroupPeer &peer) {
    return peer.camera && !peer.paused;
}

} // namespace

bool CallService::showPeerVideo() const {
    return _video == VideoState::on && peerCamera;
}

bool CallService::peerVideoPaused() const {
    return showPeerVideo() && (peerPaused || stalled);
}

VideoRenderer *CallService::localView() const {
    // The camera flag can be set before a camera is open, so the link is asked as well; until then
    // there is no view.
    return camera && _media && _media->hasCamera() ? _media->localRenderer() : nullptr;
}

bool CallService::localMirrored() const {
    return _media ? _media->mirrored() : true;
}

// For a group, picks one participant: among those with a visible picture and a renderer, the one
// with the lowest order. If user 10 has order 3 and user 40 has order 1, user 40 is shown,
// although the map visits user 10 first.
VideoRenderer *CallService::remoteView() const {
    if (call && call->group) {
        const GroupPeer *first = nullptr;
        for (const auto &[userId, peer] : _peers)
            if (showsPicture(*peer) && peer->media->remoteRenderer() && (!first || peer->order < first->order))
                first = peer.get();
        return first ? first->media->remoteRenderer() : nullptr;
    }
    return showPeerVideo() && _media ? _media->remoteRenderer() : nullptr;
}

VideoRenderer *CallService::peerView(qint64 userId) const {
    const auto found = _peers.find(userId);
    // An unknown user and one whose camera is off or paused both give null.
    if (found == _peers.end() || !showsPicture(*found->second))
        return nullptr;
    return found->second->media->remoteRenderer();
}

bool CallService::videoShown() const {
    // A group counts as showing video once this side's camera or any participant's picture is on.
    // A one-to-one call goes by its agreed video state, even while both cameras are off.
    if (call && call->group)
        return camera || std::any_of(_peers.begin(), _peers.end(),
                                     [](const auto &entry) { return showsPicture(*entry.second); });
    return _video == VideoState::on;
}
