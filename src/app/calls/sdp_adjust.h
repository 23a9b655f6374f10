#pragma once

#include <QString>

#include <optional>

// Line-based rewriting of SDP descriptions on their way between the WebRTC
// engine and the other end of a call. Each rule keeps the description's line
// separator ("\r\n" when the text holds one anywhere, else "\n") and every
// line that it does not name.

// Narrow-band Opus: in the audio sections, the Opus format line takes
// maxaveragebitrate=16000, usedtx=1, stereo=0 and sprop-stereo=0 and is
// followed by a=ptime:40; other packet times are dropped. A description
// without Opus comes back unchanged.
QString lowDataSdp(const QString &sdp);

// Every video section carries exactly one b=AS line with the given rate
// after each of its connection lines, in place of its own b=AS and b=TIAS.
QString videoBandwidthSdp(const QString &sdp, int kbps);

// Every VP8 and H264 format line asks the encoder to start at the given rate
// (x-google-start-bitrate), gaining a format line when it had none.
QString videoStartSdp(const QString &sdp, int kbps);

// Relay-only: only relay candidates stay, their related address hidden, and
// every connection and RTCP address reads 0.0.0.0.
QString relaySdp(const QString &sdp);

// Relay-only for one trickled candidate: a relay candidate with its related
// address hidden, or none for any other candidate, which is then not sent.
std::optional<QString> relayCandidate(const QString &candidate);
