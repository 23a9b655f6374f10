/*
 * Runs pairs of WebRTC links in one process and checks what arrives at the far end: pictures,
 * sound, control messages and the chosen network path. The fixture builds two ends on a shared
 * engine and data counter, opens their microphones, connects them to one another and then starts
 * their cameras, but leaves the offer and answer to the test. Media runs in real time, so most
 * checks poll until a count grows, a size changes or a count stops moving. Group call tests add
 * links that borrow one capture link's devices, and the relay tests repeat the setup with a TURN
 * server started for the purpose.
 */
#include "calls/call_devices.h"
#include "media_link_ends.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <gtest/gtest.h>

using namespace media_links;

namespace {

class MediaLinkTest : public ::testing::Test {
protected:
    // Direct connection with an empty list of ICE servers. Negotiation is left out so that a test
    // can look at the ends before the offer.
    void SetUp() override { start(false, Json::array()); }

    // Also called by RelayLinkTest with relay set and its own server. Each end must exist before
    // either is connected, because connectTo takes both.
    void start(bool relay, const Json &iceServers) {
        caller.emplace(engine, usage, relay);
        callee.emplace(engine, usage, relay);
        // Microphones open before the ends are connected, cameras only afterwards.
        for (End *end : {&*caller, &*callee})
            runTask(end->media.openMic());
        // One call wires one direction only, so a pair needs two calls with the ends swapped.
        connectTo(*caller, *callee, iceServers);
        connectTo(*callee, *caller, iceServers);
        for (End *end : {&*caller, &*callee}) {
            runTask(end->media.openCamera());
            // An open camera and sending its pictures are separate steps. A test that closes the
            // camera has to repeat both to get pictures flowing again.
            runTask(end->media.sendVideo(true));
        }
    }

    // An end is empty when a derived SetUp stopped at a failed assertion before start(), since
    // gtest still runs TearDown then. Tests that closed an end themselves are fine too, because a
    // second close changes nothing.
    void TearDown() override {
        for (auto *end : {&caller, &callee})
            if (*end)
                runTask((*end)->media.close());
    }

    void connectTo(End &self, End &other, const Json &iceServers) { media_links::connectTo(engine, self, other, iceServers); }
    // This member hides the namespace function of the same name inside the fixture, so tests with
    // further ends must write media_links::negotiate in full.
    void negotiate() { media_links::negotiate(*caller, *callee); }

    // Members are destroyed in reverse order, so the two ends go before the engine and the counter
    // they were built with. Keep these two declared first.
    RecordingEngine engine;
    DataUsage usage;
    std::optional<End> caller;
    std::optional<End> callee;
};

TEST_F(MediaLinkTest, NegotiatesAndCarriesMediaAndControlBothWays) {
    EXPECT_FALSE(caller->media.sendControl(Json{{"t", "hello"}})) << "no channel before the offer";
    negotiate();
    ASSERT_TRUE(waitUntil([&] { return caller->link == CallLink::connected && callee->link == CallLink::connected; },
                          eventLimit));
    // A connected link does not yet mean an open control channel, so the channel gets its own wait
    // before messages are sent.
    ASSERT_TRUE(waitUntil([&] { return caller->controlOpen && callee->controlOpen; }, eventLimit));

    EXPECT_TRUE(framesGrow(*caller));
    EXPECT_TRUE(framesGrow(*callee));
    // The camera's full size: the normal limits are far above it.
    EXPECT_TRUE(remoteSizeBecomes(*callee, QSize(320, 240)));
    EXPECT_TRUE(remoteSizeBecomes(*caller, QSize(320, 240)));
    EXPECT_TRUE(waitUntil([&] { return caller->media.localRenderer()->framesShown() > 5; }, eventLimit));
    EXPECT_EQ(caller->media.localRenderer()->frame().size(), QSize(320, 240));
    EXPECT_TRUE(caller->media.mirrored());
    EXPECT_GE(callee->changes, 2) << "the camera opened and the remote video arrived";
    EXPECT_TRUE(grows([&] { return audioBuffers(*caller); }));
    EXPECT_TRUE(grows([&] { return audioBuffers(*callee); }));

    // The two directions carry different messages, so an end that received its own message back
    // would fail the comparison below.
    ASSERT_TRUE(caller->media.sendControl(Json{{"t", "mute"}, {"on", true}}));
    ASSERT_TRUE(callee->media.sendControl(Json{{"t", "camera"}, {"on", false}}));
    ASSERT_TRUE(waitUntil([&] { return !caller->control.empty() && !callee->control.empty(); }, eventLimit));
    EXPECT_EQ(callee->control.front(), (Json{{"t", "mute"}, {"on", true}}));
    EXPECT_EQ(caller->control.front(), (Json{{"t", "camera"}, {"on", false}}));

    const auto path = runTask(caller->media.path());
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(path->kind, CallPathKind::local);
    EXPECT_EQ(path->protocol, QStringLiteral("udp"));
    // The round trip comes with the far end's first receiver report.
    std::optional<int> roundTrip;
    // The path is asked for again on each poll, because the one fetched above may predate the
    // report. If no round trip comes, value_or(0) passes the next check and only this one fails.
    EXPECT_TRUE(waitUntil([&] { return (roundTrip = runTask(caller->media.path())->rttMs).has_value(); }, eventLimit));
    EXPECT_LT(roundTrip.value_or(0), 1000) << "loopback";
}

TEST_F(MediaLinkTest, MuteAndCameraOffStopWhatIsSent) {
    negotiate();
    const auto calleeAudio = [&] { return audioBuffers(*callee); };
    // Sound and pictures must be seen flowing first. Otherwise the checks that a count settles
    // would also pass on a stream that had never started.
    ASSERT_TRUE(grows(calleeAudio));
    ASSERT_TRUE(framesGrow(*callee));

    caller->media.setMuted(true);
    // Muting is judged at the far end: its count of audio buffers stops growing.
    EXPECT_TRUE(settles(calleeAudio));
    caller->media.setMuted(false);
    EXPECT_TRUE(grows(calleeAudio));

    runTask(caller->media.closeCamera());
    EXPECT_FALSE(caller->media.hasCamera());
    EXPECT_TRUE(caller->media.localRenderer()->frame().isNull());
    EXPECT_TRUE(settles([&] { return frames(*callee); }));
    EXPECT_TRUE(framesGrow(*caller)) << "the other direction goes on";

    // Sending resumes without another offer and answer; the negotiated connection is reused.
    runTask(caller->media.openCamera());
    runTask(caller->media.sendVideo(true));
    EXPECT_TRUE(framesGrow(*callee));
}

TEST_F(MediaLinkTest, ARenegotiationKeepsTheMediaAndTheChannel) {
    negotiate();
    ASSERT_TRUE(waitUntil([&] { return caller->controlOpen && callee->controlOpen; }, eventLimit));
    // The exchange is done step by step instead of through negotiate() so that the offer's text
    // can be read. In SDP, m=application marks the section for data channels.
    const Json offer = runTask(caller->media.createOffer(true), eventLimit);
    EXPECT_EQ(QString::fromStdString(offer["sdp"].get<std::string>()).count(QLatin1String("m=application")), 1)
        << "no second control channel";
    const Json answer = runTask(callee->media.acceptOffer(offer), eventLimit);
    runTask(caller->media.acceptAnswer(answer), eventLimit);
    EXPECT_TRUE(framesGrow(*callee));
    // There is no new wait for controlOpen: the channel from the first exchange must still take
    // messages straight after the second.
    ASSERT_TRUE(callee->media.sendControl(Json{{"t", "hello"}}));
    EXPECT_TRUE(waitUntil([&] { return !caller->control.empty(); }, eventLimit));
}

TEST_F(MediaLinkTest, CloseCountsTheDataAndEndsEverything) {
    negotiate();
    ASSERT_TRUE(framesGrow(*callee));
    runTask(caller->media.close());
    runTask(caller->media.close());  // a second close changes nothing
    // Both ends report to the same counter, so these totals show that call data was counted but
    // not which end it belongs to.
    EXPECT_GT(usage.sent(DataKind::calls), 0);
    EXPECT_GT(usage.received(DataKind::calls), 0);
    EXPECT_FALSE(caller->media.sendControl(Json{{"t", "hello"}}));
    EXPECT_EQ(frames(*caller), 0);
    EXPECT_FALSE(runTask(caller->media.path()).has_value());
    // A closed link answers most requests with an empty or false result, but making an offer
    // throws.
    EXPECT_THROW(runTask(caller->media.createOffer()), std::logic_error);
    EXPECT_EQ(caller->media.localRenderer(), nullptr);
    EXPECT_EQ(caller->media.remoteRenderer(), nullptr);
    EXPECT_FALSE(caller->media.hasCamera());
    // Opening the camera on a closed link ends without an exception, so hasCamera() is what tells
    // that nothing was opened.
    runTask(caller->media.openCamera());
    EXPECT_FALSE(caller->media.hasCamera()) << "a closed link captures nothing";
    EXPECT_FALSE(runTask(caller->media.switchCamera()));
}

TEST_F(MediaLinkTest, AControlMessageSentJustBeforeCloseArrives) {
    negotiate();
    ASSERT_TRUE(waitUntil([&] { return caller->controlOpen && callee->controlOpen; }, eventLimit));
    // A burst that the channel cannot have sent by the time close begins.
    const std::string padding(400, 'x');
    constexpr int burst = 200;
    // 200 messages with 400 characters of padding come to more than 80,000 bytes queued before
    // close.
    for (int i = 0; i < burst; ++i)
        ASSERT_TRUE(caller->media.sendControl(Json{{"t", "note"}, {"n", i}, {"pad", padding}}));
    runTask(caller->media.close());
    EXPECT_TRUE(waitUntil([&] { return callee->control.size() == burst; }, eventLimit)) << callee->control.size();
    // Numbering starts at 0, so the last of 200 messages carries 199. Together with the count this
    // shows that the tail of the queue was not dropped.
    EXPECT_EQ(callee->control.back()["n"], burst - 1);
}

TEST_F(MediaLinkTest, LimitsScaleAndSlowTheSentVideo) {
    negotiate();
    // The full size must arrive first, so that the smaller size below can only come from the new
    // limits.
    ASSERT_TRUE(remoteSizeBecomes(*callee, QSize(320, 240)));
    // 120 lines at 5 frames per second: the picture shrinks by its short side.
    caller->media.setLimits(VideoLimits(160, 120, 5, 300, 300));
    ASSERT_TRUE(remoteSizeBecomes(*callee, QSize(160, 120)));
    // The rate over a few seconds: the camera gives 15 frames a second.
    QElapsedTimer clock;
    clock.start();
    const qint64 before = frames(*callee);
    QTest::qWait(4000);
    const qint64 received = frames(*callee) - before;
    // The measured time is used because qWait may run over. At exactly 4 s the count must be above
    // 8 and at most 5 * 4 + 8 = 28, whereas the camera's own 15 frames a second would give about
    // 60.
    const double seconds = clock.elapsed() / 1000.0;
    EXPECT_GT(received, 2 * seconds);
    EXPECT_LE(received, 5 * seconds + 8) << "what was on its way may arrive in a burst";
    EXPECT_TRUE(remoteSizeBecomes(*caller, QSize(320, 240))) << "the other direction keeps its limits";
}

TEST_F(MediaLinkTest, SwitchingCamerasSendsTheNextOne) {
    negotiate();
    ASSERT_TRUE(remoteSizeBecomes(*callee, QSize(320, 240)));
    EXPECT_TRUE(runTask(caller->media.switchCamera()));
    EXPECT_TRUE(remoteSizeBecomes(*callee, QSize(160, 120))) << "the second camera's frames";
    EXPECT_TRUE(runTask(caller->media.switchCamera()));
    EXPECT_TRUE(remoteSizeBecomes(*callee, QSize(320, 240))) << "back to the first after the last";
    // Two cameras were opened by start(), one per end, and each of the two switches opened one
    // more: 2 + 2 = 4.
    EXPECT_EQ(engine.camerasOpened, 4);

    runTask(caller->media.closeCamera());
    EXPECT_FALSE(runTask(caller->media.switchCamera())) << "no open camera";
}

TEST_F(MediaLinkTest, LinksOfAGroupCallShareOneCamera) {
    // This side of a group call: a capture link and one link per remote
    // participant, each borrowing the capture link's camera.
    WebRtcMedia capture(engine, false, false, testSources(), &usage);
    runTask(capture.openMic());
    // SetUp has already opened cameras for the fixture's own two ends, so the count is compared
    // with this starting value.
    const int camerasBefore = engine.camerasOpened;
    runTask(capture.openCamera());
    End first(engine, usage, false), second(engine, usage, false);
    End firstPeer(engine, usage, false), secondPeer(engine, usage, false);
    for (End *link : {&first, &second}) {
        // The capture is borrowed before the link is connected or negotiated. The link then
        // reports a camera although it opened none itself.
        link->media.useCaptureOf(capture);
        EXPECT_TRUE(link->media.hasCamera());
    }
    connectTo(first, firstPeer, Json::array());
    connectTo(firstPeer, first, Json::array());
    connectTo(second, secondPeer, Json::array());
    connectTo(secondPeer, second, Json::array());
    // Sending is switched on per link; the capture link only supplies the picture and is never
    // negotiated.
    for (End *link : {&first, &second})
        runTask(link->media.sendVideo(true));
    media_links::negotiate(first, firstPeer);
    media_links::negotiate(second, secondPeer);
    EXPECT_TRUE(remoteSizeBecomes(firstPeer, QSize(320, 240)));
    EXPECT_TRUE(remoteSizeBecomes(secondPeer, QSize(320, 240)));
    EXPECT_EQ(engine.camerasOpened, camerasBefore + 1) << "one capture for every link";

    // Each link scales the shared picture by its own limits.
    first.media.setLimits(VideoLimits(160, 120, 15, 300, 300));
    EXPECT_TRUE(remoteSizeBecomes(firstPeer, QSize(160, 120)));
    // Read after the first peer has shrunk, so a limit that leaked into the shared capture would
    // have had time to show here.
    EXPECT_EQ(secondPeer.media.remoteRenderer()->frame().size(), QSize(320, 240));

    // Ending one participant's link leaves the camera to the others.
    runTask(first.media.close());
    EXPECT_TRUE(capture.hasCamera());
    EXPECT_TRUE(framesGrow(secondPeer));

    runTask(capture.close());
    EXPECT_TRUE(settles([&] { return frames(secondPeer); })) << "closing the capture link stops the camera";
    // The fixture's TearDown knows only caller and callee, so the test closes its own ends. The
    // first link was closed above.
    for (End *link : {&second, &firstPeer, &secondPeer})
        runTask(link->media.close());
}

TEST_F(MediaLinkTest, LinksOfAGroupCallShareOneMicrophone) {
    // This side of a group call: a capture link and a link to each of three
    // participants, borrowing the capture link's microphone. The participants
    // send no sound of their own.
    WebRtcMedia capture(engine, false, false, testSources(), &usage);
    const int microphonesBefore = engine.microphonesOpened;
    runTask(capture.openMic());
    // The ends are held by pointer, so the references taken in the loop stay valid when the
    // vectors grow.
    std::vector<std::unique_ptr<End>> links;
    std::vector<std::unique_ptr<End>> peers;
    for (int i = 0; i < 3; ++i) {
        End &link = *links.emplace_back(std::make_unique<End>(engine, usage, false));
        End &peer = *peers.emplace_back(std::make_unique<End>(engine, usage, false));
        link.media.useCaptureOf(capture);
        connectTo(link, peer, Json::array());
        connectTo(peer, link, Json::array());
        media_links::negotiate(link, peer);
    }
    EXPECT_EQ(engine.microphonesOpened, microphonesBefore + 1) << "one capture for every link";
    // Makes the counting function that grows() and settles() poll. The participant number is
    // copied because the returned function outlives this call's parameter, while the peers are
    // only referred to.
    const auto heardBy = [&](int participant) { return [&, participant] { return audioBuffers(*peers[participant]); }; };
    for (int participant : {0, 1, 2})
        EXPECT_TRUE(grows(heardBy(participant))) << participant;

    // Ending one participant's link leaves the microphone to the others.
    runTask(links[0]->media.close());
    for (int participant : {1, 2})
        EXPECT_TRUE(grows(heardBy(participant))) << participant;

    // Muting through any link mutes the one microphone that they all send.
    links[1]->media.setMuted(true);
    // Participant 2 is the telling case, as the mute was made through participant 1's link.
    // Participant 0 is left out because that link is closed.
    for (int participant : {1, 2})
        EXPECT_TRUE(settles(heardBy(participant))) << participant;
    // The mute set through a borrowing link is lifted on the capture link itself, which shows that
    // they share one state.
    capture.setMuted(false);
    EXPECT_TRUE(grows(heardBy(2)));

    runTask(capture.close());
    EXPECT_TRUE(settles(heardBy(2))) << "closing the capture link stops the microphone";
    for (auto *ends : {&links, &peers})
        for (auto &end : *ends)
            runTask(end->media.close());
}

// A link of its own, with no configured sources, on the system's devices.
TEST(MediaLinkDevices, MissingDevicesFailWithTheirOwnErrors) {
    GstPeerEngine engine;
    // The expected errors occur only on a machine without capture devices. The skip leaves the
    // whole test, including the check of a camera that does not open.
    if (!engine.devices().result().isEmpty())
        GTEST_SKIP() << "this machine has capture devices";
    WebRtcMedia media(engine, false, false);
    EXPECT_THROW(runTask(media.openMic()), CallMicMissing);
    EXPECT_THROW(runTask(media.openCamera()), CallCameraMissing);
    EXPECT_FALSE(media.hasCamera());

    // A camera that is listed but does not open is missing too.
    WebRtcMedia broken(engine, false, false, {QString(), QStringLiteral("v4l2src device=/nonexistent/video9")});
    EXPECT_THROW(runTask(broken.openCamera()), CallCameraMissing);
    // A failed open must not leave a renderer for the local picture behind.
    EXPECT_EQ(broken.localRenderer(), nullptr);
}

// Both ends relay-only through a TURN server of their own on loopback.
class RelayLinkTest : public MediaLinkTest {
protected:
    // Replaces the base SetUp without calling it, because the ends can only be built once the
    // server's address is known. A failed assertion here skips the test body.
    void SetUp() override {
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("turnserver")).isEmpty()) << "coturn is missing";
        ASSERT_TRUE(_scratch.isValid());
        const quint16 port = freeUdpPort();
        // Error output is merged into standard output, so the log read below holds both.
        _turn.setProcessChannelMode(QProcess::MergedChannels);
        _turn.start(QStringLiteral("turnserver"),
                    {"-n", "--listening-ip", "127.0.0.1", "--relay-ip", "127.0.0.1", "-p", QString::number(port),
                     "--min-port", "50000", "--max-port", "50999", "--allow-loopback-peers", "-a", "-u",
                     "velmora:relay-secret", "-r", "velmora", "--no-cli", "--no-tls", "--no-dtls", "--log-file",
                     "stdout", "--pidfile", _scratch.filePath("turn.pid"), "--userdb", _scratch.filePath("turn.db")});
        ASSERT_TRUE(_turn.waitForStarted());
        QByteArray log;
        ASSERT_TRUE(waitUntil(
            [&] {
                // A started process is not yet a listening server, so its output is awaited. The
                // pieces are joined because the awaited text may be split over two reads.
                log += _turn.readAll();
                return log.contains("Total General servers");
            },
            eventLimit))
            << log.toStdString();
        // The port and login must match the arguments given to the server above.
        const Json servers = Json::array({Json{{"urls", QStringLiteral("turn:127.0.0.1:%1").arg(port).toStdString()},
                                               {"username", "velmora"},
                                               {"credential", "relay-secret"}}});
        start(true, servers);
    }

    void TearDown() override {
        // The links close while the relay is still running; only then is the server stopped and
        // waited for.
        MediaLinkTest::TearDown();
        _turn.terminate();
        _turn.waitForFinished();
    }

    static quint16 freeUdpPort() {
        QUdpSocket probe;
        // Binding to port 0 makes the system pick a free port. The socket closes on return, which
        // leaves the number for the server to bind.
        probe.bind(QHostAddress::LocalHost, 0);
        return probe.localPort();
    }

private:
    // Declared before the process so that the folder with the server's files is removed after the
    // process object is gone.
    QTemporaryDir _scratch;
    QProcess _turn;
};

TEST_F(RelayLinkTest, MediaFlowsThroughTheRelayOnly) {
    negotiate();
    ASSERT_TRUE(waitUntil([&] { return caller->link == CallLink::connected && callee->link == CallLink::connected; },
                          eventLimit));
    EXPECT_TRUE(framesGrow(*callee));
    EXPECT_TRUE(framesGrow(*caller));
    const auto path = runTask(caller->media.path());
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(path->kind, CallPathKind::relay);
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(caller->candidates.isEmpty());
    for (const QString &candidate : caller->candidates + callee->candidates) {
        EXPECT_TRUE(candidate.contains(QLatin1String(" typ relay"))) << candidate.toStdString();
        // A relay candidate's related address would normally reveal the address behind it, so
        // relay-only ends must send it blanked out.
        EXPECT_TRUE(candidate.contains(QLatin1String("raddr 0.0.0.0 rport 0"))) << candidate.toStdString();
    }
}

} // namespace
