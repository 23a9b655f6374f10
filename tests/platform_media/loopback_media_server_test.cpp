/*
 * Fetches published videos over real HTTP from the loopback media server and checks status,
 * headers and bytes. Publishing a source gives an address with a random token; withdrawing the
 * address closes the source and makes later requests fail with 404. Most tests go through the free
 * functions for publishing and withdrawing, while the last one owns a server so that it can
 * destroy it in mid-answer. The in-memory source counts its reads, which shows how far the server
 * got with an answer.
 */
#include "platform/loopback_media_server.h"

#include "memory_plain_source.h"
#include "run_task.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// The status stays 0 if no HTTP answer arrived. The headers are kept as raw pairs so that two
// answers can be compared in full.
struct Answer {
    int status = 0;
    QByteArray contentRange;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;
};

// Byte i is i modulo 251, so byte 900 is 147. A slice taken from the wrong offset differs from the
// expected one unless the shift is a multiple of 251.
QByteArray patterned(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(i % 251);
    return bytes;
}

// Takes its arguments by value because the coroutine is suspended while the request runs, and
// references to a caller's temporaries could dangle by then.
QCoro::Task<Answer> fetch(QString address, QByteArray range = {}, QByteArray verb = "GET") {
    QNetworkAccessManager client;
    QNetworkRequest request{QUrl(address)};
    // An empty range sends no Range header at all, which is how the tests ask for the whole video.
    if (!range.isEmpty())
        request.setRawHeader("Range", range);
    QNetworkReply *reply = client.sendCustomRequest(request, verb);
    co_await qCoro(reply).waitForFinished();
    Answer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.contentRange = reply->rawHeader("Content-Range");
    // Read even if the connection broke off, so a cut answer gives the bytes that did arrive.
    answer.body = reply->readAll();
    answer.headers = reply->rawHeaderPairs();
    reply->deleteLater();
    co_return answer;
}

Answer get(const QString &address, const QByteArray &range = {}, const QByteArray &verb = "GET") {
    return runTask(fetch(address, range, verb));
}

// The server ends a connection once its client has gone, a turn or two of the
// event loop later: let the last ones end before the process exits, or the leak
// check counts their handlers.
class LetConnectionsEnd : public ::testing::Environment {
public:
    void TearDown() override { QTest::qWait(300); }
};
// GoogleTest takes ownership of the environment and deletes it. The initialiser runs before main,
// so the registration is in place when the tests start.
const auto *const letConnectionsEnd = ::testing::AddGlobalTestEnvironment(new LetConnectionsEnd);

QString publish(std::shared_ptr<PlainSource> source, const QString &extension = QStringLiteral("mp4")) {
    return runTask(publishPlainSource(std::move(source), extension));
}

TEST(LoopbackMediaServer, AnswersRangesOfAThousandByteVideo) {
    const QByteArray video = patterned(1000);
    const QString address = publish(std::make_shared<MemoryPlainSource>(video, QStringLiteral("video/mp4")));

    // The end is exclusive here, whereas Content-Range names the last byte: "bytes 10-19/1000"
    // matches start 10 and end 20.
    struct Case {
        const char *range;
        int status;
        const char *contentRange;
        qsizetype start;
        qsizetype end;
    };
    // An end or a suffix beyond the video is cut to its 1000 bytes, so a suffix of 5000 gives all
    // of it. A start at or past byte 1000, or an end before the start, gives 416 with the size
    // alone. Blanks around the range are ignored, and "bytes=-" counts as the whole video but is
    // answered with 206.
    const Case cases[] = {
        {"", 200, "", 0, 1000},
        {"bytes=0-", 206, "bytes 0-999/1000", 0, 1000},
        {"bytes=-100", 206, "bytes 900-999/1000", 900, 1000},
        {"bytes=-5000", 206, "bytes 0-999/1000", 0, 1000},
        {"bytes=500-10000", 206, "bytes 500-999/1000", 500, 1000},
        {"bytes=10-19", 206, "bytes 10-19/1000", 10, 20},
        {"bytes=-", 206, "bytes 0-999/1000", 0, 1000},
        {"  bytes=998-  ", 206, "bytes 998-999/1000", 998, 1000},
        {"bytes=1000-", 416, "bytes */1000", 0, 0},
        {"bytes=5-3", 416, "bytes */1000", 0, 0},
        // Positions at and beyond the largest 64-bit count lie past the end.
        {"bytes=0-9223372036854775807", 206, "bytes 0-999/1000", 0, 1000},
        {"bytes=10-99999999999999999999", 206, "bytes 10-999/1000", 10, 1000},
        {"bytes=-99999999999999999999", 206, "bytes 0-999/1000", 0, 1000},
        {"bytes=9223372036854775807-9223372036854775807", 416, "bytes */1000", 0, 0},
        {"bytes=99999999999999999999-", 416, "bytes */1000", 0, 0},
        // Another unit and several ranges are ignored: the whole video.
        {"items=0-10", 200, "", 0, 1000},
        {"bytes=0-1,5-6", 200, "", 0, 1000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.range);
        const Answer answer = get(address, c.range);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.contentRange, QByteArray(c.contentRange));
        // For a 416 both positions are 0, so the body has to be empty.
        EXPECT_EQ(answer.body, video.mid(c.start, c.end - c.start));
    }
}

TEST(LoopbackMediaServer, HeadGivesTheHeadersOfGetWithoutBody) {
    const QString address =
        publish(std::make_shared<MemoryPlainSource>(patterned(1000), QStringLiteral("video/webm")), QStringLiteral("webm"));
    EXPECT_TRUE(address.endsWith(QLatin1String("/video.webm")));
    for (const QByteArray &range : {QByteArray(), QByteArray("bytes=-100")}) {
        SCOPED_TRACE(range.toStdString());
        const Answer head = get(address, range, "HEAD");
        const Answer full = get(address, range);
        EXPECT_EQ(head.status, full.status);
        EXPECT_TRUE(head.body.isEmpty());
        // Compares names, values and order. The length is among them, so HEAD announces the size
        // of the body that it does not send.
        EXPECT_EQ(head.headers, full.headers);
    }
    const Answer answer = get(address, "bytes=0-");
    QHash<QByteArray, QByteArray> headers;
    // Header names are case-insensitive in HTTP, so they are lowered before the lookup.
    for (const auto &[name, value] : answer.headers)
        headers.insert(name.toLower(), value);
    EXPECT_EQ(headers.value("accept-ranges"), "bytes");
    EXPECT_EQ(headers.value("content-type"), "video/webm");
    EXPECT_EQ(headers.value("cache-control"), "no-store");
    EXPECT_EQ(headers.value("content-length"), "1000");
}

TEST(LoopbackMediaServer, EveryRangeOfAnEmptyVideoIsUnsatisfiable) {
    const QString address = publish(std::make_shared<MemoryPlainSource>(QByteArray(), QStringLiteral("video/mp4")));
    // No byte position exists in an empty video, so even "bytes=-", which selects everything in a
    // longer one, cannot be met.
    for (const char *range : {"bytes=0-", "bytes=-10", "bytes=-"}) {
        SCOPED_TRACE(range);
        const Answer answer = get(address, range);
        EXPECT_EQ(answer.status, 416);
        EXPECT_EQ(answer.contentRange, "bytes */0");
    }
}

TEST(LoopbackMediaServer, AddressesAreFreshTokensOnOnePortAndWithdrawingClosesTheSource) {
    auto source = std::make_shared<MemoryPlainSource>(patterned(10), QStringLiteral("video/mp4"));
    const QString first = publish(source);
    // The same source is published twice, so whatever differs between the addresses comes from
    // publishing and not from the content.
    const QString second = publish(source);
    static const QRegularExpression shape(QStringLiteral("^http://127\\.0\\.0\\.1:(\\d+)/m/([0-9a-f]{32})/video\\.mp4$"));
    const auto one = shape.match(first);
    const auto two = shape.match(second);
    ASSERT_TRUE(one.hasMatch()) << first.toStdString();
    ASSERT_TRUE(two.hasMatch()) << second.toStdString();
    // Both addresses share the port and differ in the 32 hex digits of the token.
    EXPECT_EQ(one.captured(1), two.captured(1));
    EXPECT_NE(one.captured(2), two.captured(2));

    withdrawPlainSource(first);
    EXPECT_TRUE(source->isClosed());
    EXPECT_EQ(get(first).status, 404);
    withdrawPlainSource(first); // a second time does nothing
    // Withdrawing removes one address, not the source's other ones. The source is closed by now,
    // so only the status is checked.
    EXPECT_EQ(get(second).status, 200);
}

TEST(LoopbackMediaServer, RefusesOtherPathsAndMethods) {
    const QString address = publish(std::make_shared<MemoryPlainSource>(patterned(10), QStringLiteral("video/mp4")));
    const QUrl url(address);
    const QString origin = QStringLiteral("http://127.0.0.1:%1").arg(url.port());
    EXPECT_EQ(get(origin + QStringLiteral("/m/00000000000000000000000000000000/video.mp4")).status, 404);
    // Section 2 onward of /m/token/video.mp4 is token/video.mp4, so this is a valid token under
    // the wrong prefix.
    EXPECT_EQ(get(origin + QStringLiteral("/x/") + url.path().section(QLatin1Char('/'), 2)).status, 404);
    EXPECT_EQ(get(origin + QStringLiteral("/")).status, 404);
    EXPECT_EQ(get(address, {}, "POST").status, 404);
    EXPECT_EQ(get(address, {}, "DELETE").status, 404);
    // The refused requests, DELETE among them, have left the address published.
    EXPECT_EQ(get(address).status, 200);
}

TEST(LoopbackMediaServer, SendsInPiecesAndStopsAfterTheCurrentPieceOnceWithdrawn) {
    // Four full pieces and a rest of 10 bytes, which makes five reads.
    const qint64 size = 4 * LoopbackMediaServer::piece + 10;
    auto source = std::make_shared<MemoryPlainSource>(patterned(size), QStringLiteral("video/mp4"));
    const QString address = publish(source);
    EXPECT_EQ(get(address).body.size(), size);
    EXPECT_EQ(source->reads, 5);

    // The complete fetch above has left the count at 5.
    source->reads = 0;
    // Withdraws the address during the second read. That piece is still sent and no third one is
    // read, hence two reads and two pieces. The captures are by reference: a copied shared
    // pointer, stored in the source itself, would keep the source alive for good.
    source->beforeRead = [&] {
        if (source->reads == 2)
            withdrawPlainSource(address);
    };
    const Answer cut = get(address);
    EXPECT_EQ(source->reads, 2);
    EXPECT_EQ(cut.body, patterned(size).left(2 * LoopbackMediaServer::piece));
}

TEST(LoopbackMediaServer, DestroyingTheServerEndsTheConnectionsItServes) {
    // A server of its own, so that destroying it does not touch the one that the other tests
    // publish on.
    auto server = std::make_unique<LoopbackMediaServer>();
    // More than the system's socket buffers take in (about a dozen pieces here).
    const qint64 pieces = 64;
    auto source = std::make_shared<MemoryPlainSource>(QByteArray(pieces * LoopbackMediaServer::piece, 'v'),
                                                      QStringLiteral("video/mp4"));
    const QUrl address(runTask(server->publish(source, QStringLiteral("mp4"))));
    // A player that asks and then reads nothing: the answer waits to be flushed.
    QTcpSocket player;
    // With this limit Qt stops taking data from the system once 1024 bytes are waiting. The socket
    // buffers then fill up and the server can send no more.
    player.setReadBufferSize(1024);
    player.connectToHost(QHostAddress::LocalHost, quint16(address.port()));
    ASSERT_TRUE(player.waitForConnected(5000));
    player.write("GET " + address.path().toLatin1() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    // The answer must have begun before the pause below; that pause gives the server time to run
    // into the full buffers.
    ASSERT_TRUE(waitUntil([&] { return source->reads > 0; }));
    QTest::qWait(300);
    // If all 64 pieces had been read, the answer would not be waiting and the destruction below
    // would not be tested in mid-answer.
    ASSERT_LT(source->reads, pieces) << "the answer should wait for the player";

    server.reset();
    // The handler has ended and let go of the source; the player sees the end.
    EXPECT_EQ(source.use_count(), 1);
    // Zero lifts the limit. The player can then drain what is still buffered, which it has to do
    // before it notices the end of the connection.
    player.setReadBufferSize(0);
    EXPECT_TRUE(waitUntil([&] {
        player.readAll();
        return player.state() == QAbstractSocket::UnconnectedState;
    }));
}

} // namespace
