/*
 * Runs small hand-written session descriptions through the rules that rewrite SDP before it is
 * used in a call, and compares the result. The rules save audio data, set a video bandwidth, set a
 * video start rate, and strip addresses when a call must go through a relay; relayCandidate does
 * the last for a single candidate. Comparing the whole text means that a line the rule should have
 * left alone fails the test too. The last tests check what the four description rules share: how
 * they split and rejoin lines.
 */
#include "calls/sdp_adjust.h"
#include "calls_printers.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <functional>

// Hand-made descriptions: the edges of each rule. Lines are joined with "\n"
// unless a case says otherwise.
namespace {

// Adds no separator at the end; a list whose last element is empty gives a text that ends in one.
QString lf(const QStringList &lines) { return lines.join(u'\n'); }
QString crlf(const QStringList &lines) { return lines.join(QStringLiteral("\r\n")); }

TEST(LowDataSdpTest, WithoutOpusTheTextComesBackUnchanged) {
    // The packet time of 20 stays, because the rule acts only when it finds an Opus rtpmap line.
    const QString sdp = lf({"v=0", "m=audio 9 UDP/TLS/RTP/SAVPF 0", "a=rtpmap:0 PCMU/8000", "a=ptime:20", ""});
    EXPECT_EQ(lowDataSdp(sdp), sdp);
    EXPECT_EQ(lowDataSdp(QString()), QString());
}

TEST(LowDataSdpTest, WithoutAnOpusFormatLineOneIsAddedAfterTheRtpmap) {
    // The audio section has one packet time before the rtpmap and one after it. Both go, and a
    // single "a=ptime:40" follows the new format line.
    const QString sdp = lf({"v=0", "m=audio 9 UDP/TLS/RTP/SAVPF 111", "c=IN IP4 0.0.0.0", "a=ptime:20",
                            "a=rtpmap:111 opus/48000/2", "a=ptime:60", "m=video 9 UDP/TLS/RTP/SAVPF 96",
                            "a=rtpmap:96 VP8/90000", "a=ptime:33"});
    EXPECT_EQ(lowDataSdp(sdp),
              lf({"v=0", "m=audio 9 UDP/TLS/RTP/SAVPF 111", "c=IN IP4 0.0.0.0", "a=rtpmap:111 opus/48000/2",
                  "a=fmtp:111 maxaveragebitrate=16000;usedtx=1;stereo=0;sprop-stereo=0", "a=ptime:40",
                  // Packet times outside audio sections stay.
                  "m=video 9 UDP/TLS/RTP/SAVPF 96", "a=rtpmap:96 VP8/90000", "a=ptime:33"}));
}

TEST(LowDataSdpTest, RebuildsTheOpusFormatParameters) {
    // The parameters of one Opus format line before and after the rule.
    struct Case {
        const char *parameters;
        const char *expected;
    };
    // Four parameters are forced, and those not yet present are appended in a fixed order:
    // maxaveragebitrate, usedtx, stereo, sprop-stereo. In the third case three of them are present
    // and change in place, so only stereo=0 is added at the end.
    const Case cases[] = {
        {"minptime=10;useinbandfec=1",
         "minptime=10;useinbandfec=1;maxaveragebitrate=16000;usedtx=1;stereo=0;sprop-stereo=0"},
        // An existing parameter keeps its place and takes the new value.
        {"stereo=1;minptime=10", "stereo=0;minptime=10;maxaveragebitrate=16000;usedtx=1;sprop-stereo=0"},
        {"sprop-stereo=1;usedtx=0;maxaveragebitrate=64000",
         "sprop-stereo=0;usedtx=1;maxaveragebitrate=16000;stereo=0"},
        // A lone flag and a part that begins with "=" are dropped.
        {"minptime=10;fec;=5;useinbandfec=1",
         "minptime=10;useinbandfec=1;maxaveragebitrate=16000;usedtx=1;stereo=0;sprop-stereo=0"},
        // Names and values are trimmed; a repeated name keeps its first place and its last value.
        {" minptime = 10 ; cbr=1;minptime=20", "minptime=20;cbr=1;maxaveragebitrate=16000;usedtx=1;stereo=0;sprop-stereo=0"},
        {"a=b=c", "a=b=c;maxaveragebitrate=16000;usedtx=1;stereo=0;sprop-stereo=0"},
        {"", "maxaveragebitrate=16000;usedtx=1;stereo=0;sprop-stereo=0"},
    };
    for (const Case &c : cases) {
        // The packet time line shows that ptime is replaced also when a format line exists
        // already; the new one goes right after that line.
        const QString sdp = lf({"m=audio 9 UDP/TLS/RTP/SAVPF 111", "a=rtpmap:111 opus/48000/2",
                                QStringLiteral("a=fmtp:111 ") + QString::fromUtf8(c.parameters), "a=ptime:20"});
        EXPECT_EQ(lowDataSdp(sdp), lf({"m=audio 9 UDP/TLS/RTP/SAVPF 111", "a=rtpmap:111 opus/48000/2",
                                       QStringLiteral("a=fmtp:111 ") + QString::fromUtf8(c.expected),
                                       "a=ptime:40"}))
            << c.parameters;
    }
}

TEST(LowDataSdpTest, TheFirstOpusPayloadTypeIsRewrittenInEveryAudioSection) {
    // Payload type 109 is the first Opus map, and "OPUS" in capitals counts. Type 111 is Opus too
    // but keeps its line, as a second match in the same section. The format line for 109 under
    // video stays as well, since payload numbers have a meaning only within their own section.
    const QString sdp = lf({"m=audio 9 UDP/TLS/RTP/SAVPF 109 111", "a=rtpmap:109 OPUS/48000/2",
                            "a=fmtp:109 minptime=10", "a=rtpmap:111 opus/48000/2", "a=fmtp:111 minptime=10",
                            "m=audio 9 UDP/TLS/RTP/SAVPF 109", "a=rtpmap:109 opus/48000/2",
                            "a=fmtp:109 stereo=1", "m=video 9 UDP/TLS/RTP/SAVPF 109",
                            "a=fmtp:109 minptime=10", "a=ptime:20"});
    EXPECT_EQ(lowDataSdp(sdp),
              lf({"m=audio 9 UDP/TLS/RTP/SAVPF 109 111", "a=rtpmap:109 OPUS/48000/2",
                  "a=fmtp:109 minptime=10;maxaveragebitrate=16000;usedtx=1;stereo=0;sprop-stereo=0", "a=ptime:40",
                  "a=rtpmap:111 opus/48000/2", "a=fmtp:111 minptime=10", "m=audio 9 UDP/TLS/RTP/SAVPF 109",
                  "a=rtpmap:109 opus/48000/2", "a=fmtp:109 stereo=0;maxaveragebitrate=16000;usedtx=1;sprop-stereo=0",
                  "a=ptime:40", "m=video 9 UDP/TLS/RTP/SAVPF 109", "a=fmtp:109 minptime=10", "a=ptime:20"}));
}

TEST(LowDataSdpTest, AnOpusMapOutsideAnyMediaSectionStillGainsItsFormatLine) {
    // Adding and removing follow different conditions: the new lines go after the Opus map
    // wherever it stands, but old packet times are removed only inside an audio section. So both
    // 40 and 20 remain here.
    const QString sdp = lf({"v=0", "a=rtpmap:111 opus/48000/2", "a=ptime:20"});
    EXPECT_EQ(lowDataSdp(sdp), lf({"v=0", "a=rtpmap:111 opus/48000/2",
                                   "a=fmtp:111 maxaveragebitrate=16000;usedtx=1;stereo=0;sprop-stereo=0",
                                   "a=ptime:40", "a=ptime:20"}));
}

TEST(VideoBandwidthSdpTest, OneBandwidthLineAfterEachVideoConnectionLine) {
    // The video section has bandwidth lines before and after its connection line, of both kinds.
    // All three go and one "b=AS:1500" takes their place. The limits of the session (5000), the
    // audio (64) and the data section (30) are not the rule's concern and stay.
    const QString sdp = lf({"v=0", "b=AS:5000", "m=audio 9 UDP/TLS/RTP/SAVPF 111", "c=IN IP4 0.0.0.0", "b=AS:64",
                            "m=video 9 UDP/TLS/RTP/SAVPF 96", "b=AS:100", "c=IN IP4 0.0.0.0", "b=AS:2000",
                            "b=TIAS:1000000", "a=rtpmap:96 VP8/90000", "m=application 9 UDP/DTLS/SCTP x",
                            "c=IN IP4 0.0.0.0", "b=AS:30", ""});
    EXPECT_EQ(videoBandwidthSdp(sdp, 1500),
              lf({"v=0", "b=AS:5000", "m=audio 9 UDP/TLS/RTP/SAVPF 111", "c=IN IP4 0.0.0.0", "b=AS:64",
                  "m=video 9 UDP/TLS/RTP/SAVPF 96", "c=IN IP4 0.0.0.0", "b=AS:1500", "a=rtpmap:96 VP8/90000",
                  "m=application 9 UDP/DTLS/SCTP x", "c=IN IP4 0.0.0.0", "b=AS:30", ""}));
}

TEST(VideoBandwidthSdpTest, SectionsWithoutVideoOrWithoutConnectionLine) {
    // A video section without a connection line loses its bandwidth lines and gains none.
    EXPECT_EQ(videoBandwidthSdp(lf({"m=video 9 UDP/TLS/RTP/SAVPF 96", "b=TIAS:800000", "a=mid:1"}), 700),
              lf({"m=video 9 UDP/TLS/RTP/SAVPF 96", "a=mid:1"}));
    // The connection lines of the session and of the audio section must not attract a bandwidth
    // line; just those under video do.
    const QString audioOnly = lf({"v=0", "c=IN IP4 0.0.0.0", "b=AS:50", "m=audio 9 X 111", "c=IN IP4 0.0.0.0"});
    EXPECT_EQ(videoBandwidthSdp(audioOnly, 700), audioOnly);
    EXPECT_EQ(videoBandwidthSdp(QStringLiteral("v=0"), 700), QStringLiteral("v=0"));
}

TEST(VideoStartSdpTest, EveryVp8AndH264FormatLineCarriesTheStartRate) {
    // Covers the ways a format line can look. VP8 (96) has none and gains one after its rtpmap;
    // H264 (102) gets the rate appended; 103 loses its old rate of 300 and the blank part, and the
    // new rate goes to the end, not to the old place. The rtx and VP9 lines stay as they are.
    const QString sdp =
        lf({"m=video 9 UDP/TLS/RTP/SAVPF 96 97 102 103 98", "a=rtpmap:96 VP8/90000", "a=rtcp-fb:96 nack",
            "a=rtpmap:97 rtx/90000", "a=fmtp:97 apt=96", "a=rtpmap:102 H264/90000",
            "a=fmtp:102 level-asymmetry-allowed=1; packetization-mode=1;profile-level-id=42e01f",
            "a=rtpmap:103 h264/90000", "a=fmtp:103 x-google-start-bitrate=300; ;profile-level-id=42001f",
            "a=rtpmap:98 VP9/90000", "a=fmtp:98 profile-id=0"});
    EXPECT_EQ(videoStartSdp(sdp, 800),
              lf({"m=video 9 UDP/TLS/RTP/SAVPF 96 97 102 103 98", "a=rtpmap:96 VP8/90000",
                  "a=fmtp:96 x-google-start-bitrate=800", "a=rtcp-fb:96 nack", "a=rtpmap:97 rtx/90000",
                  "a=fmtp:97 apt=96", "a=rtpmap:102 H264/90000",
                  // Kept parts keep their blanks.
                  "a=fmtp:102 level-asymmetry-allowed=1; packetization-mode=1;profile-level-id=42e01f;"
                  "x-google-start-bitrate=800",
                  "a=rtpmap:103 h264/90000", "a=fmtp:103 profile-level-id=42001f;x-google-start-bitrate=800",
                  "a=rtpmap:98 VP9/90000", "a=fmtp:98 profile-id=0"}));
}

TEST(VideoStartSdpTest, WithoutVideoCodecsNothingChanges) {
    // An Opus format line shows that the rule goes by codec and does not touch every format line
    // it meets.
    const QString sdp = lf({"m=audio 9 X 111", "a=rtpmap:111 opus/48000/2", "a=fmtp:111 minptime=10"});
    EXPECT_EQ(videoStartSdp(sdp, 800), sdp);
}

TEST(RelaySdpTest, KeepsOnlyRelayCandidatesAndHidesEveryAddress) {
    const QString sdp = lf({"v=0", "o=- 1 0 IN IP4 127.0.0.1", "c=IN IP6 2001:db8::5",
                            "m=audio 50000 UDP/TLS/RTP/SAVPF 111", "c=IN IP4 192.0.2.10",
                            "a=rtcp:50001 IN IP4 192.0.2.10", "a=rtcp-mux",
                            "a=candidate:1 1 udp 2122260223 192.0.2.10 50000 typ host generation 0",
                            "a=candidate:2 1 udp 1686052607 203.0.113.5 50000 typ srflx raddr 192.0.2.10 rport "
                            "50000 generation 0",
                            "a=candidate:3 1 udp 41885439 198.51.100.7 60000 typ relay raddr 203.0.113.5 rport "
                            "50000 generation 0",
                            "a=candidate:4 1 udp 41885439 198.51.100.7 60002 typ relay",
                            "a=candidate:5 1 udp 41885439 198.51.100.7 60004 typ relayed raddr 192.0.2.10 rport 5",
                            "a=end-of-candidates", ""});
    EXPECT_EQ(relaySdp(sdp),
              lf({"v=0", "o=- 1 0 IN IP4 127.0.0.1", "c=IN IP4 0.0.0.0", "m=audio 50000 UDP/TLS/RTP/SAVPF 111",
                  "c=IN IP4 0.0.0.0", "a=rtcp:9 IN IP4 0.0.0.0", "a=rtcp-mux",
                  "a=candidate:3 1 udp 41885439 198.51.100.7 60000 typ relay raddr 0.0.0.0 rport 0 generation 0",
                  "a=candidate:4 1 udp 41885439 198.51.100.7 60002 typ relay", "a=end-of-candidates", ""}));
}

TEST(RelayCandidateTest, OnlyRelayCandidatesAreSentWithTheirRelatedAddressHidden) {
    struct Case {
        const char *candidate;
        // Empty when the candidate must not be sent at all.
        std::optional<const char *> expected;
    };
    // The same rules as for a whole description, for candidates sent one by one. Whatever follows
    // the related address, such as generation or tcptype, is kept, and an IPv6 related address is
    // hidden behind the IPv4 form.
    const Case cases[] = {
        {"candidate:1 1 udp 2122260223 192.0.2.10 50000 typ host generation 0", std::nullopt},
        {"candidate:2 1 udp 1686052607 203.0.113.5 50000 typ srflx raddr 192.0.2.10 rport 50000", std::nullopt},
        {"candidate:3 1 tcp 1518280447 fd00::2 9 typ host tcptype active", std::nullopt},
        {"candidate:4 1 udp 41885439 198.51.100.7 60000 typ relay raddr 203.0.113.5 rport 50000 generation 0",
         "candidate:4 1 udp 41885439 198.51.100.7 60000 typ relay raddr 0.0.0.0 rport 0 generation 0"},
        {"candidate:5 1 tcp 41885439 198.51.100.7 443 typ relay raddr 2001:db8::1 rport 9 tcptype active",
         "candidate:5 1 tcp 41885439 198.51.100.7 443 typ relay raddr 0.0.0.0 rport 0 tcptype active"},
        // The type ends the text; there is no related address to hide.
        {"candidate:6 1 udp 41885439 198.51.100.7 60002 typ relay",
         "candidate:6 1 udp 41885439 198.51.100.7 60002 typ relay"},
        {"candidate:7 1 udp 41885439 198.51.100.7 60004 typ relayed", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases) {
        const auto result = relayCandidate(QString::fromUtf8(c.candidate));
        // Tells a dropped candidate from one that is sent: a dropped one gives no value, which
        // differs from an empty text.
        if (c.expected)
            EXPECT_EQ(result, QString::fromUtf8(*c.expected)) << c.candidate;
        else
            EXPECT_EQ(result, std::nullopt) << c.candidate;
    }
}

// Each rule keeps the separator of its input: "\r\n" when the text holds it
// anywhere, else "\n"; an empty last line from a trailing separator stays.
TEST(SdpLineSeparatorTest, EveryRuleKeepsCrlfOrLf) {
    // Made so that each of the four rules finds something to change: Opus without a format line, a
    // video connection line, VP8 without a start rate, and a host candidate.
    const QStringList lines = {"v=0", "m=audio 9 UDP/TLS/RTP/SAVPF 111", "c=IN IP4 192.0.2.1",
                               "a=rtpmap:111 opus/48000/2", "a=ptime:20",
                               "a=candidate:1 1 udp 1 192.0.2.1 5000 typ host",
                               "m=video 9 UDP/TLS/RTP/SAVPF 96", "c=IN IP4 192.0.2.1", "a=rtpmap:96 VP8/90000", ""};
    // Wrapping the rules gives them one signature, with the rate filled in where a rule needs one,
    // so a single loop can test them all.
    const std::pair<const char *, std::function<QString(const QString &)>> rules[] = {
        {"lowDataSdp", [](const QString &sdp) { return lowDataSdp(sdp); }},
        {"videoBandwidthSdp", [](const QString &sdp) { return videoBandwidthSdp(sdp, 900); }},
        {"videoStartSdp", [](const QString &sdp) { return videoStartSdp(sdp, 900); }},
        {"relaySdp", [](const QString &sdp) { return relaySdp(sdp); }},
    };
    for (const auto &[name, rule] : rules) {
        const QString fromLf = rule(lf(lines));
        // A rule that changed nothing would pass the separator checks below without having split
        // and rejoined anything that matters.
        EXPECT_NE(fromLf, lf(lines)) << name << " changes this description";
        EXPECT_FALSE(fromLf.contains(u'\r')) << name;
        EXPECT_TRUE(fromLf.endsWith(u'\n')) << name;
        // The same content with either separator must give the same result apart from the
        // separator. replace works in place, so it is given a copy of fromLf.
        EXPECT_EQ(rule(crlf(lines)), QString(fromLf).replace(u'\n', QLatin1String("\r\n"))) << name;
    }
}

TEST(SdpLineSeparatorTest, OneCrlfAnywhereMakesCrlfTheOnlySeparator) {
    // Split at "\r\n" only, the video section's connection line is part of
    // its "m=" line, so no bandwidth line follows it.
    const QString mixed = QStringLiteral("v=0\r\nm=video 9 UDP/TLS/RTP/SAVPF 96\nc=IN IP4 0.0.0.0\r\na=mid:0\n");
    EXPECT_EQ(videoBandwidthSdp(mixed, 900), mixed);
    // Without its "\r" the text splits at every "\n". The connection line then stands alone, and
    // the bandwidth line follows it.
    EXPECT_EQ(videoBandwidthSdp(QString(mixed).remove(u'\r'), 900),
              QStringLiteral("v=0\nm=video 9 UDP/TLS/RTP/SAVPF 96\nc=IN IP4 0.0.0.0\nb=AS:900\na=mid:0\n"));
}

}  // namespace
