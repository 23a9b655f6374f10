#pragma once

#include <QString>

#include <optional>

// The route that a call's media takes.
enum class CallPathKind {
    local,   // both ends are host candidates: the devices share one network
    direct,  // neither relayed nor host to host
    relay,   // at least one end is a relay candidate: the media passes a TURN server
};

// A snapshot of a call's connection path, read from the link statistics.
struct CallPath {
    CallPathKind kind = CallPathKind::direct;
    // The transport protocol of the local end in lower case ("udp", "tcp").
    QString protocol;
    // The selected pair's round-trip time in whole milliseconds, when known.
    std::optional<int> rttMs;

    // The route over the candidate types ("host", "srflx", "relay"...) of the
    // two ends of the selected pair; a missing type counts as neither.
    static CallPathKind kindOf(const std::optional<QString> &localType, const std::optional<QString> &remoteType);

    friend bool operator==(const CallPath &, const CallPath &) = default;
};

// The link states that a media link reports to its owner.
enum class CallLink {
    connected,
    disconnected,
    failed,
};
