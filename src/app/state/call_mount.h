#pragma once

#include "calls/audio_call_sounds.h"
#include "state/data_usage.h"

#include <memory>

class AppState;
class CallService;
class PeerEngine;

// What this machine needs to place calls: the WebRTC engine, the players
// of the ring tones (none: the tones stay silent) and the counters that the
// calls' traffic is counted in.
struct CallMedia {
    PeerEngine *engine = nullptr;
    AudioCallSounds::PlayerFactory players;
    DataUsage *usage = &DataUsage::instance();
};

// Builds the call controller over the state: its service client, its
// realtime channel, its signed-in user, its encryption keys for the
// signalling, its device settings for each media link and its clock. The
// controller hears the state's call events and "ready", and the state
// mirrors it to the desktop. The returned controller outlives the state's
// `dispose`.
std::unique_ptr<CallService> mountCalls(AppState &state, CallMedia media);
