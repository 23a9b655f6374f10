#pragma once

#include "api/json_fwd.h"

// The ICE server list that a peer connection is configured with, from the
// entries that the service sent: one entry per usable URL (every other member,
// such as "username" and "credential", kept), STUN first, then TURN, then TURN
// over TCP, at most 8 entries. A relay-only connection never uses STUN, so its
// STUN entries are dropped before the cut and cannot push the TURN entries out.
Json flatIceServers(const Json &servers, bool relayOnly = false);
