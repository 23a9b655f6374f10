/*
 * Checks the rewriting of session descriptions against text read from fixture files. The tests for
 * low data, bandwidth and start rate copy a description, make one exact edit in the copy and
 * compare the complete strings, so a change anywhere else in the description fails too. They also
 * rewrite an already rewritten text, which has to give the same result as a single rewrite. The
 * last two tests deal with candidates, first inside a whole description and then as single
 * trickled lines, and expect the same scrubbed relay candidate from both.
 */
#include "build_paths.h"
#include "calls/sdp_adjust.h"
#include "calls_printers.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>

// The rules on offers and answers that GStreamer's webrtcbin produced in a
// real two-peer run (fixtures/README.md says how they were made).
namespace {

// The file is opened without QIODevice::Text, because that flag would turn each CRLF into a bare
// LF and the line ending checks would no longer see what was stored. A file that can't be opened
// throws, which GoogleTest reports as a failure of the running test.
QString fixture(const QString &name) {
    QFile file(inSourceFolder(QStringLiteral("tests/calls/fixtures/") + name));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("missing fixture " + name.toStdString());
    return QString::fromUtf8(file.readAll());
}

// Takes its argument by value because QString::remove edits in place; the caller's text keeps its
// CRs.
QString withoutCr(QString text) { return text.remove(u'\r'); }

const QStringList engineDescriptions = {"vp8-offer.sdp", "vp8-answer.sdp", "h264-offer.sdp", "h264-answer.sdp"};

TEST(SdpFixtureTest, TheEngineWritesCrlfAndATrailingSeparator) {
    for (const QString &name : engineDescriptions) {
        const QString sdp = fixture(name);
        // Each CRLF holds one LF, so equal counts mean that no LF stands without a CR. A text with
        // no line break would pass with 0 == 0, and the next check rules that out.
        EXPECT_EQ(sdp.count(QLatin1String("\r\n")), sdp.count(u'\n')) << name.toStdString();
        EXPECT_TRUE(sdp.endsWith(QLatin1String("\r\n"))) << name.toStdString();
    }
}

TEST(SdpFixtureTest, LowDataRewritesTheEnginesOpusFormatLineOnly) {
    const QString engineLine = QStringLiteral("a=fmtp:111 sprop-stereo=0;sprop-maxcapturerate=48000\r\n");
    const QString lowDataLines = QStringLiteral(
        "a=fmtp:111 sprop-stereo=0;sprop-maxcapturerate=48000;maxaveragebitrate=16000;usedtx=1;stereo=0\r\n"
        "a=ptime:40\r\n");
    for (const QString &name : engineDescriptions) {
        const QString sdp = fixture(name);
        // replace() below changes each occurrence and does nothing if there is none. Exactly one
        // match makes sure that the expected text differs from the input in this one place.
        ASSERT_EQ(sdp.count(engineLine), 1) << name.toStdString();
        const QString expected = QString(sdp).replace(engineLine, lowDataLines);
        EXPECT_EQ(lowDataSdp(sdp), expected) << name.toStdString();
        // Input with bare LF has to come back with bare LF: the added a=ptime line follows the
        // line ending of the text around it.
        EXPECT_EQ(lowDataSdp(withoutCr(sdp)), withoutCr(expected)) << name.toStdString();
        // Rewriting a rewritten description changes nothing more.
        EXPECT_EQ(lowDataSdp(expected), expected) << name.toStdString();
    }
}

TEST(SdpFixtureTest, VideoBandwidthFollowsTheVideoConnectionLine) {
    for (const QString &name : engineDescriptions) {
        const QString sdp = fixture(name);
        // The engine puts video first; the audio and data sections have their own c= lines.
        const qsizetype video = sdp.indexOf(QLatin1String("m=video"));
        const QString connection = QStringLiteral("c=IN IP4 0.0.0.0\r\n");
        // The search starts at the video section, and adding the length of the c= line gives the
        // index just after its line break, so the inserted b= line starts on a line of its own.
        const qsizetype afterConnection = sdp.indexOf(connection, video) + connection.size();
        // indexOf returns -1 without a video section; the test stops here before the position is
        // used.
        ASSERT_GT(video, 0);
        const QString expected = QString(sdp).insert(afterConnection, QLatin1String("b=AS:1500\r\n"));
        EXPECT_EQ(videoBandwidthSdp(sdp, 1500), expected) << name.toStdString();
        EXPECT_EQ(videoBandwidthSdp(withoutCr(sdp), 1500), withoutCr(expected)) << name.toStdString();
        // A new limit replaces the line instead of adding one.
        EXPECT_EQ(videoBandwidthSdp(expected, 600), videoBandwidthSdp(sdp, 600)) << name.toStdString();
    }
}

TEST(SdpFixtureTest, StartRateOnVp8WithRetransmissionAndRedundancy) {
    const QStringList names = {"vp8-offer.sdp", "vp8-answer.sdp"};
    for (const QString &name : names) {
        const QString sdp = fixture(name);
        // VP8 has no format line of its own; red, ulpfec and rtx are left alone.
        const QString expected = QString(sdp).replace(
            QLatin1String("a=rtpmap:96 VP8/90000\r\n"),
            QLatin1String("a=rtpmap:96 VP8/90000\r\na=fmtp:96 x-google-start-bitrate=1000\r\n"));
        // replace() returns the text unchanged if the rtpmap line is missing. Without this check,
        // the test would then accept a videoStartSdp that does nothing.
        ASSERT_NE(expected, sdp);
        EXPECT_EQ(videoStartSdp(sdp, 1000), expected) << name.toStdString();
        // The rate of 400 from the inner call has to give way to 1000. A second fmtp line or a
        // second rate in the same line would differ from the expected text.
        EXPECT_EQ(videoStartSdp(videoStartSdp(sdp, 400), 1000), expected) << name.toStdString();
    }
}

TEST(SdpFixtureTest, StartRateOnH264KeepsTheProfile) {
    const QStringList names = {"h264-offer.sdp", "h264-answer.sdp"};
    for (const QString &name : names) {
        const QString sdp = fixture(name);
        // Unlike VP8 above, payload 102 already has a format line, so the rate joins it after a
        // semicolon and the existing parameters stay in front.
        const QString expected =
            QString(sdp).replace(QLatin1String("a=fmtp:102 profile-level-id=42e01f;packetization-mode=1\r\n"),
                                 QLatin1String("a=fmtp:102 profile-level-id=42e01f;packetization-mode=1;"
                                               "x-google-start-bitrate=1000\r\n"));
        ASSERT_NE(expected, sdp);
        EXPECT_EQ(videoStartSdp(sdp, 1000), expected) << name.toStdString();
        EXPECT_EQ(videoStartSdp(videoStartSdp(sdp, 400), 1000), expected) << name.toStdString();
    }
}

// The addresses of this machine that the engine put in its candidates.
const QStringList ownAddresses = {"192.0.2.2", "fd00::2", "fe80::fc:ff:fe00:1"};

// The line break at the end leaves an empty last element, which is kept, so comparing two of these
// lists also compares how the texts end.
QStringList withoutCandidates(const QString &sdp) {
    QStringList lines = sdp.split(QStringLiteral("\r\n"));
    lines.removeIf([](const QString &line) { return line.startsWith(QLatin1String("a=candidate:")); });
    return lines;
}

TEST(SdpFixtureTest, RelayOnlyOfferRevealsNoAddressOfThisDevice) {
    const QString gathered = fixture(QStringLiteral("vp8-offer-gathered.sdp"));
    ASSERT_EQ(gathered.count(QLatin1String("a=candidate:")), 12);
    const QString relayed = relaySdp(gathered);

    QStringList candidates = relayed.split(QStringLiteral("\r\n"));
    candidates.removeIf([](const QString &line) { return !line.startsWith(QLatin1String("a=candidate:")); });
    EXPECT_EQ(candidates, QStringList{"a=candidate:12 1 UDP 337658111 127.0.0.1 49212 typ relay raddr 0.0.0.0 rport 0"});
    // Searches the complete text, not just the candidate lines, so an address left in another line
    // fails as well.
    for (const QString &address : ownAddresses)
        EXPECT_FALSE(relayed.contains(address)) << address.toStdString();
    // Beyond the candidates, each line has to survive in its place: only a=candidate lines may
    // differ.
    EXPECT_EQ(withoutCandidates(relayed), withoutCandidates(gathered));
    // The description before gathering holds no address to hide.
    const QString offer = fixture(QStringLiteral("vp8-offer.sdp"));
    EXPECT_EQ(relaySdp(offer), offer);
}

TEST(SdpFixtureTest, RelayOnlyTrickleSendsTheRelayCandidateAlone) {
    // The file holds one candidate per line; skipping empty parts drops the piece after a closing
    // line break, which would otherwise spoil the count of 12.
    const QStringList trickled =
        fixture(QStringLiteral("vp8-offer-candidates.txt")).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(trickled.size(), 12);
    QStringList sent;
    for (const QString &candidate : trickled) {
        // An empty result means that the candidate must not be sent, so eleven of the twelve are
        // held back.
        if (const auto scrubbed = relayCandidate(candidate))
            sent.append(*scrubbed);
    }
    EXPECT_EQ(sent, QStringList{"candidate:12 1 UDP 337658111 127.0.0.1 49212 typ relay raddr 0.0.0.0 rport 0"});
}

}  // namespace
