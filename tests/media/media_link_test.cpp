#include "calls/webrtc_media.h"
#include "gst_peer_session.h"
#include "run_task.h"
#include "state/data_usage.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Generous limits: the first offer makes a DTLS certificate, and CI machines
// are small and busy.
constexpr auto eventLimit = 30s;

CaptureSources testSources() {
    return {QStringLiteral("audiotestsrc is-live=true wave=sine"),
            QStringLiteral("videotestsrc is-live=true pattern=ball ! video/x-raw,width=320,height=240,framerate=15/1")};
}

// The plug-in's engine, keeping hold of each session it made so that a test
// can read the counters that the link does not expose (audio buffers).
class RecordingEngine final : public PeerEngine {
public:
    std::unique_ptr<PeerSession> createSession(const PeerConfig &config, PeerSessionEvents events) override {
        auto session = _engine.createSession(config, std::move(events));
        sessions.push_back(session.get());
        return session;
    }
    std::vector<PeerSession *> sessions;

private:
    GstPeerEngine _engine;
};

// One end of a loopback call and what it was told.
struct End {
    End(PeerEngine &engine, DataUsage &usage, bool relay) : media(engine, false, relay, testSources(), &usage) {}
    WebRtcMedia media;
    std::vector<Json> control;
    QStringList candidates;  // as handed to signalling
    bool controlOpen = false;
    std::optional<CallLink> link;
};

class MediaLinkTest : public ::testing::Test {
protected:
    void SetUp() override { start(false, Json::array()); }

    void start(bool relay, const Json &iceServers) {
        caller.emplace(engine, usage, relay);
        callee.emplace(engine, usage, relay);
        for (End *end : {&*caller, &*callee})
            runTask(end->media.openMic());
        connectTo(*caller, *callee, iceServers);
        connectTo(*callee, *caller, iceServers);
        for (End *end : {&*caller, &*callee}) {
            runTask(end->media.openCamera());
            runTask(end->media.sendVideo(true));
        }
    }

    void TearDown() override {
        for (auto *end : {&caller, &callee})
            if (*end)
                runTask((*end)->media.close());
    }

    void connectTo(End &self, End &other, const Json &iceServers) {
        WebRtcMedia::Callbacks callbacks;
        callbacks.onControl = [&self](const Json &message) { self.control.push_back(message); };
        callbacks.onControlOpen = [&self] { self.controlOpen = true; };
        callbacks.onIce = [&self, &other](const Json &candidate) {
            self.candidates.push_back(QString::fromStdString(candidate["candidate"].get<std::string>()));
            other.media.addIce(candidate);
        };
        callbacks.onLink = [&self](CallLink link) { self.link = link; };
        self.media.connect(iceServers, std::move(callbacks));
    }

    void negotiate() {
        const Json offer = runTask(caller->media.createOffer(), eventLimit);
        const Json answer = runTask(callee->media.acceptOffer(offer), eventLimit);
        runTask(caller->media.acceptAnswer(answer), eventLimit);
    }

    static qint64 frames(End &end) { return runTask(end.media.framesReceived()); }
    qint64 audioBuffers(End &end) {
        PeerSession *session = engine.sessions.at(&end == &*caller ? 0 : 1);
        // The engine answers on its own thread.
        return session->stats().result().audioBuffersReceived;
    }

    // True once the counter grows beyond what it read at first.
    template <typename Read>
    static bool grows(Read read) {
        const qint64 before = read();
        return waitUntil([&] { return read() > before + 5; }, eventLimit);
    }
    static bool framesGrow(End &end) {
        return grows([&] { return frames(end); });
    }

    // True once the counter has stood still over several readings in a row
    // (what is on its way when the sender stops may still arrive).
    template <typename Read>
    static bool settles(Read read) {
        qint64 last = read();
        int unchanged = 0;
        return waitUntil(
            [&] {
                QEventLoop pause;
                QTimer::singleShot(300ms, &pause, &QEventLoop::quit);
                pause.exec();
                const qint64 now = read();
                unchanged = now == last ? unchanged + 1 : 0;
                last = now;
                return unchanged >= 3;
            },
            eventLimit);
    }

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
    ASSERT_TRUE(waitUntil([&] { return caller->controlOpen && callee->controlOpen; }, eventLimit));

    EXPECT_TRUE(framesGrow(*caller));
    EXPECT_TRUE(framesGrow(*callee));
    EXPECT_TRUE(grows([&] { return audioBuffers(*caller); }));
    EXPECT_TRUE(grows([&] { return audioBuffers(*callee); }));

    ASSERT_TRUE(caller->media.sendControl(Json{{"t", "mute"}, {"on", true}}));
    ASSERT_TRUE(callee->media.sendControl(Json{{"t", "camera"}, {"on", false}}));
    ASSERT_TRUE(waitUntil([&] { return !caller->control.empty() && !callee->control.empty(); }, eventLimit));
    EXPECT_EQ(callee->control.front(), (Json{{"t", "mute"}, {"on", true}}));
    EXPECT_EQ(caller->control.front(), (Json{{"t", "camera"}, {"on", false}}));

    const auto path = runTask(caller->media.path());
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(path->kind, CallPathKind::local);
}

TEST_F(MediaLinkTest, MuteAndCameraOffStopWhatIsSent) {
    negotiate();
    const auto calleeAudio = [&] { return audioBuffers(*callee); };
    ASSERT_TRUE(grows(calleeAudio));
    ASSERT_TRUE(framesGrow(*callee));

    caller->media.setMuted(true);
    EXPECT_TRUE(settles(calleeAudio));
    caller->media.setMuted(false);
    EXPECT_TRUE(grows(calleeAudio));

    runTask(caller->media.closeCamera());
    EXPECT_FALSE(caller->media.hasCamera());
    EXPECT_TRUE(settles([&] { return frames(*callee); }));
    EXPECT_TRUE(framesGrow(*caller)) << "the other direction goes on";

    runTask(caller->media.openCamera());
    runTask(caller->media.sendVideo(true));
    EXPECT_TRUE(framesGrow(*callee));
}

TEST_F(MediaLinkTest, ARenegotiationKeepsTheMediaAndTheChannel) {
    negotiate();
    ASSERT_TRUE(waitUntil([&] { return caller->controlOpen && callee->controlOpen; }, eventLimit));
    const Json offer = runTask(caller->media.createOffer(true), eventLimit);
    EXPECT_EQ(QString::fromStdString(offer["sdp"].get<std::string>()).count(QLatin1String("m=application")), 1)
        << "no second control channel";
    const Json answer = runTask(callee->media.acceptOffer(offer), eventLimit);
    runTask(caller->media.acceptAnswer(answer), eventLimit);
    EXPECT_TRUE(framesGrow(*callee));
    ASSERT_TRUE(callee->media.sendControl(Json{{"t", "hello"}}));
    EXPECT_TRUE(waitUntil([&] { return !caller->control.empty(); }, eventLimit));
}

TEST_F(MediaLinkTest, CloseCountsTheDataAndEndsEverything) {
    negotiate();
    ASSERT_TRUE(framesGrow(*callee));
    runTask(caller->media.close());
    runTask(caller->media.close());  // a second close changes nothing
    EXPECT_GT(usage.sent(DataKind::calls), 0);
    EXPECT_GT(usage.received(DataKind::calls), 0);
    EXPECT_FALSE(caller->media.sendControl(Json{{"t", "hello"}}));
    EXPECT_EQ(frames(*caller), 0);
    EXPECT_FALSE(runTask(caller->media.path()).has_value());
    EXPECT_THROW(runTask(caller->media.createOffer()), std::logic_error);
}

// Both ends relay-only through a TURN server of their own on loopback.
class RelayLinkTest : public MediaLinkTest {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable(QStringLiteral("turnserver")).isEmpty())
            GTEST_SKIP() << "coturn is not installed";
        ASSERT_TRUE(_scratch.isValid());
        const quint16 port = freeUdpPort();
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
                log += _turn.readAll();
                return log.contains("Total General servers");
            },
            eventLimit))
            << log.toStdString();
        const Json servers = Json::array({Json{{"urls", QStringLiteral("turn:127.0.0.1:%1").arg(port).toStdString()},
                                               {"username", "velmora"},
                                               {"credential", "relay-secret"}}});
        start(true, servers);
    }

    void TearDown() override {
        MediaLinkTest::TearDown();
        _turn.terminate();
        _turn.waitForFinished();
    }

    static quint16 freeUdpPort() {
        QUdpSocket probe;
        probe.bind(QHostAddress::LocalHost, 0);
        return probe.localPort();
    }

private:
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
    ASSERT_FALSE(caller->candidates.isEmpty());
    for (const QString &candidate : caller->candidates + callee->candidates) {
        EXPECT_TRUE(candidate.contains(QLatin1String(" typ relay"))) << candidate.toStdString();
        EXPECT_TRUE(candidate.contains(QLatin1String("raddr 0.0.0.0 rport 0"))) << candidate.toStdString();
    }
}

} // namespace
