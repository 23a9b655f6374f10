#pragma once

#include "calls/peer_session.h"

// Peer sessions over GStreamer's webrtcbin: Opus audio and VP8 video under
// max-bundle, with the "control" data channel.
class GstPeerEngine final : public PeerEngine {
public:
    GstPeerEngine();
    std::unique_ptr<PeerSession> createSession(const PeerConfig &config, PeerSessionEvents events) override;
};
