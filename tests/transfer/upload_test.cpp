/*
 * Uploads sealed files through ApiClient to the loopback service and checks the two routes they
 * can take: an offer, a PUT to storage and a completion call, or a single POST to the relay. Tests
 * set the store's options or arrange faults first, then upload, then compare the returned record,
 * the stored bytes, the request log and the progress totals. The count of stream openings shows
 * how far the direct route got, because a relay attempt after a begun PUT needs a fresh stream.
 * Openings and totals pile up within a test, so tests that check them after several uploads reset
 * them in between.
 */
#include "state/data_usage.h"
#include "transfer_fixture.h"

using namespace files_support;
using namespace std::chrono_literals;

namespace {

// The parts in braces stand for values that are not known when a fault is arranged, such as the id
// of a new attachment. These three are used only to arrange faults; relayPath is also compared
// with logged paths, so it is spelled out and needs the fixture's conversation to have id 1.
const QString directPath = QStringLiteral("/api/conversations/{id}/attachments/direct");
const QString storagePutPath = QStringLiteral("/storage/upload/{id}/{secret}");
const QString completePath = QStringLiteral("/api/attachments/{id}/complete");
// The relay path of the fixture's conversation.
const QString relayPath = QStringLiteral("/api/conversations/1/attachments");

// A stream of the given number of zero bytes in 1 MiB blocks, made as it is read.
ByteStream zeros(qint64 length) {
    // The block is a qint64 so that std::min gets two arguments of one type. A length of 1'048'577
    // gives one full block and then one of a single byte; a length of 0 gives none.
    constexpr qint64 block = 1 << 20;
    for (qint64 at = 0; at < length; at += block)
        co_yield QByteArray(std::min(block, length - at), '\0');
}

// A stream that yields its first bytes, then fails as a changed file does.
ByteStream failingAfter(QByteArray first) {
    // The reader gets these bytes before the error, so part of a body may already be on its way
    // when the read fails. The parameter is taken by value because the coroutine goes on using it
    // after the call has returned.
    co_yield first;
    throw SourceChangedError();
}

// Adds an upload that records its progress, and checks of what was stored and reported.
class UploadTest : public TransferTest {
protected:
    // Announces the sealed length, not that of the plaintext, since the opener hands out sealed
    // bytes. The empty argument leaves out the step that keeps a copy. Totals are appended to
    // progress, so a second upload adds to those of the first unless the test clears the list.
    Json upload(const QByteArray &plain, const QString &category = QStringLiteral("photo")) {
        return runTask(client.uploadSealedStream(conversationId, category, FileCipher::sealedLength(plain.size()), opener(plain),
                                                 {}, [this](qint64 total) { progress.append(total); }));
    }

    // The stored attachment of an upload's record, checked to hold the sealed plaintext.
    void expectStored(const Json &record, const QByteArray &plain) {
        // A failed ASSERT leaves only this helper and the calling test runs on. The checks come in
        // this order because each lookup relies on the one before it.
        ASSERT_TRUE(record.is_object());
        const auto id = record.at("id").get<qint64>();
        ASSERT_TRUE(store().attachments.contains(id));
        const auto &attachment = store().attachments.at(id);
        EXPECT_TRUE(attachment.complete);
        EXPECT_EQ(attachment.bytes.size(), FileCipher::sealedLength(plain.size()));
        EXPECT_TRUE(attachment.bytes.startsWith("KVORF1"));
        // Length and prefix alone would also fit a file with damaged contents, so the stored bytes
        // are opened with the fixture's key and compared in full.
        EXPECT_EQ(FileCipher::decryptFile(key, attachment.bytes), plain);
    }

    // Progress of the relay: 0 first, then growing totals up to the size.
    void expectRelayProgress(qint64 size) {
        // A failed direct attempt may have reported totals of its own before the relay began again
        // at 0, so only what follows the last 0 has to grow. With 40, 900, 0, 40, 1200 the
        // comparison starts at the second 40 and ends at 1200. Without a 0 the index is -1, which
        // the next line catches.
        const auto restart = progress.lastIndexOf(0);
        ASSERT_GE(restart, 0);
        for (auto i = restart + 1; i < progress.size(); ++i)
            EXPECT_GT(progress[i], progress[i - 1]);
        EXPECT_EQ(progress.last(), size);
    }

    // The totals in the order they were reported, over all uploads of the test that pass the
    // recording callback.
    QList<qint64> progress;
};

// The direct route without faults: one opening of the stream and exactly three requests, in the
// order offer, PUT, completion.
TEST_F(UploadTest, DirectUploadGoesToStorageWithoutTheTokenAndIsCompleted) {
    // Five bytes more than 3 MiB, so that the plaintext does not end on a MiB boundary.
    const auto plain = pattern(3 * 1'048'576 + 5);
    const auto size = FileCipher::sealedLength(plain.size());
    QByteArray kept;
    std::optional<qint64> keptId;
    // Passes the stream through and copies each block on the way, so kept ends up with just what
    // the client read. The coroutine reaches its captures through this lambda, which therefore has
    // to live until the upload has ended; runTask waits for that.
    const auto keep = [&](qint64 id, ByteStream sealed) -> ByteStream {
        keptId = id;
        for (auto block = co_await sealed.begin(); block != sealed.end(); co_await ++block) {
            kept.append(*block);
            co_yield *block;
        }
    };
    const auto record = runTask(client.uploadSealedStream(conversationId, QStringLiteral("video"), size, opener(plain), keep,
                                                          [this](qint64 total) { progress.append(total); }));
    expectStored(record, plain);
    EXPECT_EQ(record.at("category"), "video");
    EXPECT_EQ(keptId, record.at("id").get<qint64>());
    EXPECT_EQ(kept, store().attachments.at(*keptId).bytes);
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(progress.first(), FileCipher::headerSize);
    EXPECT_EQ(progress.last(), size);
    // A relay attempt reports 0 first, so a list without a 0 shows that the relay was not tried.
    EXPECT_FALSE(progress.contains(0));

    // An ASSERT, because the lines below index the log.
    ASSERT_EQ(service.requests().size(), 3u);
    const auto &ask = service.requests()[0];
    EXPECT_EQ(ask.path, QStringLiteral("/api/conversations/%1/attachments/direct").arg(conversationId));
    // The service is told the sealed size, the same number that the PUT announces as its
    // Content-Length.
    EXPECT_EQ(ask.json(), Json({{"category", "video"}, {"size", size}}));
    const auto &put = service.requests()[1];
    EXPECT_EQ(put.method, "PUT");
    EXPECT_TRUE(put.path.startsWith("/storage/upload/"));
    // The token is for the service alone: the PUT goes out without it, while the completion call
    // below carries it.
    EXPECT_EQ(put.header("Authorization"), std::nullopt);
    EXPECT_EQ(put.header("Content-Length"), QByteArray::number(size));
    EXPECT_EQ(put.header("Content-Type"), "application/octet-stream");
    const auto &complete = service.requests()[2];
    EXPECT_EQ(complete.path, QStringLiteral("/api/attachments/%1/complete").arg(*keptId));
    EXPECT_EQ(complete.header("Authorization"), "Bearer " + token.toUtf8());
}

TEST_F(UploadTest, OfferedHeadersGoToStorageExceptHostLengthAndAuthorization) {
    // The reserved names are written in unusual case, so they are held back only if the comparison
    // ignores case. The number 7 checks that a value which is not a string is sent as its text.
    store().uploadHeaders = Json{{"X-Upload-Tag", "t1"}, {"HOST", "evil.example"}, {"Content-length", "1"},
                                 {"authorization", "Bearer stolen"}, {"X-Part", 7}};
    const auto plain = pattern(1000);
    expectStored(upload(plain), plain);
    const auto put = requestsUnder(QStringLiteral("/storage/upload/"));
    ASSERT_EQ(put.size(), 1u);
    EXPECT_EQ(put[0].header("X-Upload-Tag"), "t1");
    EXPECT_EQ(put[0].header("X-Part"), "7");
    EXPECT_EQ(put[0].header("Host"), QStringLiteral("127.0.0.1:%1").arg(service.port()).toUtf8());
    // The client's own length wins over the offered 1.
    EXPECT_EQ(put[0].header("Content-Length"), QByteArray::number(FileCipher::sealedLength(1000)));
    EXPECT_EQ(put[0].header("Authorization"), std::nullopt);
}

TEST_F(UploadTest, AnOfferWithMalformedHeadersGoesToTheRelay) {
    // Each entry has a single header that HTTP does not allow: a line break or a null character in
    // the value, or a line break, a space or nothing at all in the name. The string with the null
    // character is given its length of 3, as it would otherwise end after the first letter.
    const std::vector<Json> offers{
        Json{{"X-Tag", "t\r\nAuthorization: Bearer stolen"}},
        Json{{"X-Tag", "t\nX-Other: 1"}},
        Json{{"X-Tag", std::string("t\0u", 3)}},
        Json{{"X-Tag\r\nAuthorization", "x"}},
        Json{{"X Tag", "x"}},
        Json{{"", "x"}},
    };
    for (const auto &headers : offers) {
        SCOPED_TRACE(headers.dump());
        // The log is emptied for each offer, so that the count of one relay request below concerns
        // this upload alone.
        service.clearRequests();
        store().uploadHeaders = headers;
        const auto plain = pattern(1000);
        expectStored(upload(plain), plain);
        EXPECT_TRUE(requestsUnder(QStringLiteral("/storage/upload/")).empty());
        EXPECT_EQ(service.requestsTo(relayPath).size(), 1u);
    }
}

// Each case stops the direct route at a different point, and the upload must still succeed with
// the same stored result.
TEST_F(UploadTest, FallsBackToTheRelay) {
    struct Case {
        const char *name;
        std::function<void()> arrange;
        // How often the stream must be opened: 1 when the direct route ends before the PUT, so
        // that the relay's is the first stream, and 2 when a PUT was begun and the relay has to
        // start over with a new one.
        int opens;
    };
    const std::vector<Case> cases{
        {"direct way not found", [&] { service.failNext("POST", directPath, ServiceResponse::empty(404)); }, 1},
        {"direct way not allowed", [&] { service.failNext("POST", directPath, ServiceResponse::empty(405)); }, 1},
        {"direct way not implemented", [&] { service.failNext("POST", directPath, ServiceResponse::empty(501)); }, 1},
        {"relay only", [&] { store().relayOnly = true; }, 1},
        {"storage refuses the PUT", [&] { service.failNext("PUT", storagePutPath, ServiceResponse::empty(403)); }, 2},
        {"storage drops the PUT", [&] { service.dropNext("PUT", storagePutPath, -1); }, 2},
        {"completion finds the file invalid",
         [&] { service.failNext("POST", completePath, ServiceResponse::error(400, QStringLiteral("invalid_file"))); },
         2},
        {"offer names a local file",
         [&] {
             // The answer is a proper 200, so it is the address alone that turns the upload to the
             // relay. The single opening shows that no stream was spent on it.
             service.failNext("POST", directPath,
                              ServiceResponse::json(200, {{"id", 1}, {"url", "file:///etc/passwd"}}));
         },
         1},
        {"offer names nobody", [&] { service.failNext("POST", directPath, ServiceResponse::json(200, {{"id", 1}})); }, 1},
    };
    const auto plain = pattern(200'000);
    const auto size = FileCipher::sealedLength(plain.size());
    for (const auto &item : cases) {
        SCOPED_TRACE(item.name);
        // Openings, totals, faults and the relay-only setting would carry over from the case
        // before. The reset has to come before arrange, which sets some of them anew.
        opens = 0;
        progress.clear();
        store().relayOnly = false;
        service.clearFaults();
        service.clearRequests();
        item.arrange();

        const auto record = upload(plain, QStringLiteral("photo"));
        expectStored(record, plain);
        EXPECT_EQ(opens, item.opens);
        expectRelayProgress(size);
        // The relay request comes last, after whatever the direct attempt has logged.
        const auto &relay = service.requests().back();
        EXPECT_EQ(relay.path, relayPath);
        // The body is nothing but the sealed bytes, so the category travels in the query.
        EXPECT_EQ(relay.query.toString(QUrl::FullyEncoded), "e2ee=1&category=photo");
        EXPECT_EQ(relay.header("Content-Type"), "application/octet-stream");
        EXPECT_EQ(relay.header("Content-Length"), QByteArray::number(size));
        EXPECT_EQ(relay.header("Authorization"), "Bearer " + token.toUtf8());
    }
}

TEST_F(UploadTest, ADirectAttemptWhoseStreamFailsIsRetriedThroughTheRelay) {
    const auto plain = pattern(100'000);
    auto sealed = opener(plain);
    const ApiClient::OpenStream open = [&]() -> ByteStream {
        // The failing stream is counted here, while sealed() counts its own opening, so opens goes
        // from 0 to 1 to 2. Without the count the second call would hand out the failing stream
        // again.
        return opens == 0 ? (++opens, failingAfter("KVORF1")) : sealed();
    };
    const auto record = runTask(client.uploadSealedStream(conversationId, QStringLiteral("document"),
                                                          FileCipher::sealedLength(plain.size()), open));
    expectStored(record, plain);
    EXPECT_EQ(opens, 2);
    EXPECT_EQ(service.requests().back().path, relayPath);
}

// The counterpart of the fallback cases: the error reaches the caller and the relay stays
// untouched. The step matters as well as the status, since a 403 to the PUT leads to the relay but
// a 403 to the completion call is raised.
TEST_F(UploadTest, FailuresThatDoNotConcernTheDirectWayAreRaised) {
    struct Case {
        const char *name;
        QByteArray method;
        QString path;
        ServiceResponse answer;
        int status;
        // The code expected in the failure. An answer with an empty body has none to offer and is
        // expected as "error".
        QString error;
    };
    const std::vector<Case> cases{
        {"offer fails", "POST", directPath, ServiceResponse::empty(500), 500, "error"},
        {"offer conflicts otherwise", "POST", directPath,
         ServiceResponse::error(409, QStringLiteral("quota_exceeded")), 409, "quota_exceeded"},
        {"completion refused", "POST", completePath, ServiceResponse::error(403, QStringLiteral("forbidden")), 403,
         "forbidden"},
    };
    const auto plain = pattern(1000);
    for (const auto &item : cases) {
        SCOPED_TRACE(item.name);
        service.clearRequests();
        service.failNext(item.method, item.path, item.answer);
        const auto error = apiFailureOf(client.uploadSealedStream(conversationId, QStringLiteral("photo"),
                                                                  FileCipher::sealedLength(1000), opener(plain)));
        EXPECT_EQ(error.status, item.status);
        EXPECT_EQ(error.error, item.error);
        EXPECT_TRUE(service.requestsTo(relayPath).empty());
    }
}

TEST_F(UploadTest, OnlyUploadsUpTo100MiBFallBackAfterAFailedPut) {
    // The PUT fails at once: its address refuses connections.
    const auto offerClosedStorage = [&] {
        // failNext is used here to replace the offer and not to refuse it: with status 200 the
        // client accepts the address and goes on to the PUT.
        service.failNext("POST", directPath, ServiceResponse::json(200, {{"id", 1}, {"url", toStdString(closedAddress())}}));
    };
    {
        SCOPED_TRACE("one byte above the limit");
        offerClosedStorage();
        opens = 0;
        const ApiClient::OpenStream open = [&] {
            ++opens;
            // Plain zeros will do, as nothing is stored or decrypted here. They are made block by
            // block, so the large file is never in memory as a whole.
            return zeros(ApiClient::relayLimit + 1);
        };
        const auto error = apiFailureOf(
            client.uploadSealedStream(conversationId, QStringLiteral("video"), ApiClient::relayLimit + 1, open, {},
                                      [this](qint64 total) { progress.append(total); }));
        expectApiError(error, 0, QStringLiteral("network"), QStringLiteral("network"));
        EXPECT_EQ(opens, 1);
        // One opening and no 0 among the totals: the upload ended with the PUT and no relay
        // attempt was begun.
        EXPECT_FALSE(progress.contains(0));
    }
    {
        SCOPED_TRACE("at the limit");
        offerClosedStorage();
        opens = 0;
        // Emptied so that a 0 found below can only come from this upload.
        progress.clear();
        // The relay's stream fails at once, which shows that the relay was tried.
        const ApiClient::OpenStream open = [&] {
            // The first opening feeds the PUT and the second the relay, which thus never has to
            // carry a body of the full limit.
            return ++opens == 1 ? zeros(ApiClient::relayLimit) : failingAfter(QByteArray());
        };
        // The error of the relay's own stream is raised as it is, not as a network failure, and no
        // third opening follows.
        EXPECT_THROW(runTask(client.uploadSealedStream(conversationId, QStringLiteral("video"), ApiClient::relayLimit, open, {},
                                                       [this](qint64 total) { progress.append(total); })),
                     SourceChangedError);
        EXPECT_EQ(opens, 2);
        EXPECT_TRUE(progress.contains(0));
    }
}

TEST_F(UploadTest, RelayFailures) {
    // With the direct route refused, the relay is the only one left, so its failures have nowhere
    // to fall back to and must reach the caller.
    store().relayOnly = true;
    const auto plain = pattern(1000);
    const auto size = FileCipher::sealedLength(plain.size());
    // Starts a new upload with a new opener at each call, so the blocks below can share it.
    const auto relay = [&] { return client.uploadSealedStream(conversationId, QStringLiteral("photo"), size, opener(plain)); };
    {
        SCOPED_TRACE("connection dropped");
        service.dropNext("POST", relayPath, -1);
        expectApiError(apiFailureOf(relay()), 0, QStringLiteral("network"), QStringLiteral("network"));
        // Keeps the drop from reaching the upload of the next block.
        service.clearFaults();
    }
    {
        SCOPED_TRACE("service error");
        service.failNext("POST", relayPath, ServiceResponse::error(413, QStringLiteral("too_large")));
        expectApiError(apiFailureOf(relay()), 413, QStringLiteral("too_large"), QStringLiteral("too_large"));
    }
    {
        SCOPED_TRACE("an answer that is not a record");
        // The status alone does not make a success. The body is not JSON, so the upload fails and
        // the message is made from the status.
        service.failNext("POST", relayPath, ServiceResponse::bytes(200, "text/html", "<p>ok</p>"));
        expectApiError(apiFailureOf(relay()), 200, QStringLiteral("error"), QStringLiteral("HTTP 200"));
    }
    {
        SCOPED_TRACE("the file changes while it is sent");
        // The 1000 bytes are fewer than the announced sealed size, so the error strikes in the
        // middle of the body.
        const ApiClient::OpenStream changing = [] { return failingAfter(QByteArray(1000, 'x')); };
        EXPECT_THROW(runTask(client.uploadSealedStream(conversationId, QStringLiteral("photo"), size, changing)),
                     SourceChangedError);
    }
}

TEST_F(UploadTest, EveryByteOfAnUploadCountsAsMedia) {
    // Declared before the client that is given it, so that it is destroyed after the client.
    DataUsage usage(clock);
    ApiClient counting(service.baseUrl(), usage);
    counting.token = token;
    const auto plain = pattern(100'000);
    const auto size = FileCipher::sealedLength(plain.size());
    for (const bool relayOnly : {false, true}) {
        SCOPED_TRACE(relayOnly ? "relay" : "direct");
        store().relayOnly = relayOnly;
        // The counter runs on over both rounds, so each round is measured as a difference.
        const auto before = usage.sent(DataKind::media);
        runTask(counting.uploadSealedStream(conversationId, QStringLiteral("photo"), size, opener(plain)));
        // The offer is asked for in both cases; under relay-only it is refused.
        const qint64 ask = dumpJson(Json{{"category", "photo"}, {"size", size}}).size();
        // Only bodies enter this sum: the sealed file and the JSON of the offer. Request headers
        // and the completion call of the direct round add nothing to it.
        EXPECT_EQ(usage.sent(DataKind::media) - before, size + ask);
    }
    // The offer is JSON like other calls, yet it must be booked as media too, which leaves nothing
    // under messages.
    EXPECT_EQ(usage.sent(DataKind::messages), 0);
    EXPECT_EQ(usage.received(DataKind::messages), 0);
}

TEST_F(UploadTest, AStreamThatMissesItsAnnouncedSizeStoresNothing) {
    const auto plain = pattern(70'000);
    const auto size = FileCipher::sealedLength(plain.size());
    // The stream still yields size bytes, so it runs one byte over the first announced length and
    // ends one byte short of the second.
    for (const auto announced : {size - 1, size + 1}) {
        SCOPED_TRACE(announced);
        for (const bool relayOnly : {false, true}) {
            store().relayOnly = relayOnly;
            EXPECT_THROW(runTask(client.uploadSealedStream(conversationId, QStringLiteral("photo"), announced, opener(plain))),
                         StreamLengthError);
        }
    }
    // Looks at what all four uploads have left. An entry made for an offer may remain, but it must
    // not be marked complete.
    for (const auto &[id, attachment] : store().attachments)
        EXPECT_FALSE(attachment.complete) << id;
}

} // namespace
