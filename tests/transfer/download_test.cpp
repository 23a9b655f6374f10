/*
 * Drives the client's downloads against a loopback service and checks both the bytes returned and
 * the requests that produced them. A download first asks the service for a storage address and
 * fetches from there without the token; when that does not work out, it turns to the service's own
 * attachment path, with the token. Tests arm a fault or switch a store setting, run a whole, range
 * or stream download, then count the recorded requests. Range and stream downloads reuse a cached
 * address, so a test that needs a new address request first advances the clock by linkLifetime.
 * The last tests cover avatars, which travel as raw bytes over the same client.
 */
#include "transfer_fixture.h"

using namespace files_support;
using namespace std::chrono_literals;

namespace {

// Faults are armed by route pattern, with the placeholders left in. Recorded requests are looked
// up by real path instead, which is what link() and attachment() build.
const QString linkPath = QStringLiteral("/api/attachments/{id}/url");
const QString servicePath = QStringLiteral("/api/attachments/{id}");
const QString storagePath = QStringLiteral("/storage/files/{id}/{secret}");

// Each test starts with one stored file of 5000 random bytes, so a piece taken from the wrong
// offset cannot match by chance. The client does not decrypt, so the file need not be sealed.
class DownloadTest : public TransferTest {
protected:
    DownloadTest() : file(secureRandomBytes(5000)), id(storeFile(file)) {}

    QString link() const { return QStringLiteral("/api/attachments/%1/url").arg(id); }
    QString attachment() const { return QStringLiteral("/api/attachments/%1").arg(id); }
    // Counts since the last clearRequests, as do the two helpers below.
    std::size_t linkRequests() const { return service.requestsTo(link()).size(); }
    std::size_t serviceDownloads() const { return service.requestsTo(attachment()).size(); }
    // Found by prefix, because the rest of the path holds a secret the test does not know.
    std::vector<ServiceRequest> storageRequests() const { return requestsUnder(QStringLiteral("/storage/files/")); }

    // Two separate waits: the first ends once the stream is available, the second reads it to its
    // end. A failure can come from either.
    QByteArray streamWhole() { return runTask(collect(runTask(client.downloadStream(id)).chunks)); }

    // Must stay declared before id: members are initialised in declaration order, and id is
    // obtained by storing this file.
    const QByteArray file;
    const qint64 id;
};

TEST_F(DownloadTest, WholeFileComesFromStorageWithoutTheToken) {
    const auto plain = pattern(150'000);
    const auto sealedId = storeFile(seal(plain));
    // The client hands back the bytes still sealed; opening them is the caller's step.
    EXPECT_EQ(FileCipher::decryptFile(key, runTask(client.download(sealedId))), plain);

    const auto storage = storageRequests();
    ASSERT_EQ(storage.size(), 1u);
    // The token goes only to the service. The storage address carries its own secret, and sending
    // the token along would give it to whatever host the address names.
    EXPECT_EQ(storage[0].header("Authorization"), std::nullopt);
    EXPECT_EQ(storage[0].header("Range"), std::nullopt);
    EXPECT_EQ(service.requestsTo(QStringLiteral("/api/attachments/%1/url").arg(sealedId))[0].header("Authorization"),
              "Bearer " + token.toUtf8());
    EXPECT_TRUE(service.requestsTo(QStringLiteral("/api/attachments/%1").arg(sealedId)).empty());

    // A whole download asks for the address every time.
    runTask(client.download(sealedId));
    EXPECT_EQ(service.requestsTo(QStringLiteral("/api/attachments/%1/url").arg(sealedId)).size(), 2u);
}

// Runs nine faults against three kinds of download. Whatever goes wrong with the address or with
// storage, the caller gets the right bytes and sees no error.
TEST_F(DownloadTest, EveryKindOfDownloadFallsBackToTheServicePath) {
    struct Case {
        const char *name;
        std::function<void()> arrange;
    };
    const std::vector<Case> cases{
        {"no direct address", [&] { store().directDownloads = false; }},
        {"address not found", [&] { service.failNext("GET", linkPath, ServiceResponse::empty(404)); }},
        {"address not allowed", [&] { service.failNext("GET", linkPath, ServiceResponse::empty(405)); }},
        {"address not implemented", [&] { service.failNext("GET", linkPath, ServiceResponse::empty(501)); }},
        {"relay only", [&] { store().relayOnly = true; }},
        {"storage refuses", [&] { service.failNext("GET", storagePath, ServiceResponse::empty(403)); }},
        {"storage drops the connection", [&] { service.dropNext("GET", storagePath, -1); }},
        {"address that is not a web address",
         [&] { service.failNext("GET", linkPath, ServiceResponse::json(200, {{"url", "file:///etc/passwd"}})); }},
        {"address that does not parse",
         [&] { service.failNext("GET", linkPath, ServiceResponse::json(200, {{"url", "http://[::1"}})); }},
    };
    const std::vector<std::pair<const char *, std::function<QByteArray()>>> downloads{
        {"whole", [&] { return runTask(client.download(id)); }},
        {"range", [&] { return runTask(client.downloadRange(id, 1000, 100)); }},
        {"stream", [&] { return streamWhole(); }},
    };
    for (const auto &[kind, fetch] : downloads) {
        for (const auto &item : cases) {
            SCOPED_TRACE(std::string(kind) + ": " + item.name);
            // Undoes what the previous case left behind: store settings stay switched and faults
            // may be unused. The clock matters as much, because with a cached address still valid
            // the range and stream downloads would skip the address request that many cases
            // interfere with.
            store().directDownloads = true;
            store().relayOnly = false;
            service.clearFaults();
            service.clearRequests();
            clock.advance(ApiClient::linkLifetime);
            item.arrange();

            // Turned into a string first, as comparing two const char pointers would compare
            // addresses.
            const auto expected = std::string(kind) == "range" ? file.mid(1000, 100) : file;
            EXPECT_EQ(fetch(), expected);
            // The fallback has to be the final request, and unlike the one to storage it carries
            // the token.
            const auto &last = service.requests().back();
            EXPECT_EQ(last.path, attachment());
            EXPECT_EQ(last.header("Authorization"), "Bearer " + token.toUtf8());
        }
    }
}

// The other side of the fallback: 404, 405 and 501 on the address request lead to the service
// path, but these answers end the download. Hiding them behind a second request would cover up a
// real refusal or a failing service.
TEST_F(DownloadTest, AFailedAddressRequestFailsTheDownload) {
    const std::vector<std::pair<const char *, ServiceResponse>> answers{
        {"another conflict", ServiceResponse::error(409, QStringLiteral("conflict"))},
        {"server error", ServiceResponse::empty(500)},
        {"forbidden", ServiceResponse::error(403, QStringLiteral("forbidden"))},
    };
    for (const auto &[name, answer] : answers) {
        SCOPED_TRACE(name);
        service.clearRequests();
        clock.advance(ApiClient::linkLifetime);
        // Armed for four answers: one for downloadUrl, whose error serves as the reference, and
        // one for each of the three downloads.
        service.failNext("GET", linkPath, answer, 4);
        const auto expected = apiFailureOf(client.downloadUrl(id));
        for (auto error : {apiFailureOf(client.download(id)), apiFailureOf(client.downloadRange(id, 0, 10)),
                           apiFailureOf(client.downloadStream(id))}) {
            EXPECT_EQ(error.status, answer.status);
            EXPECT_EQ(error.error, expected.error);
        }
        EXPECT_EQ(serviceDownloads(), 0u);
        EXPECT_TRUE(storageRequests().empty());
    }
}

TEST_F(DownloadTest, ServicePathFailures) {
    // Without direct addresses the downloads go to the service path, so the faults below reach the
    // caller with no further fallback.
    store().directDownloads = false;
    // A 304 brings no bytes, so it counts as a failure although it is not an error status.
    service.failNext("GET", servicePath, ServiceResponse::empty(304));
    expectApiError(apiFailureOf(client.getBytes(attachment())), 304, QStringLiteral("download"),
                   QStringLiteral("HTTP 304"));
    // The service's own error code, "not_found", is not passed on: a failed download reports
    // "download" and the HTTP status.
    service.failNext("GET", servicePath, ServiceResponse::error(404, QStringLiteral("not_found")));
    expectApiError(apiFailureOf(client.download(id)), 404, QStringLiteral("download"), QStringLiteral("HTTP 404"));
    service.failNext("GET", servicePath, ServiceResponse::empty(500));
    expectApiError(apiFailureOf(client.downloadStream(id)), 500, QStringLiteral("download"),
                   QStringLiteral("HTTP 500"));
    service.dropNext("GET", servicePath, -1);
    // A lost connection has no status, so it is reported as 0 with "network". The one fault armed
    // above has to hold for all three downloads.
    for (auto error : {apiFailureOf(client.download(id)), apiFailureOf(client.downloadRange(id, 0, 10)),
                       apiFailureOf(client.downloadStream(id))})
        expectApiError(error, 0, QStringLiteral("network"), QStringLiteral("network"));
}

TEST_F(DownloadTest, RangeIsAskedWithInclusiveOffsets) {
    EXPECT_EQ(runTask(client.downloadRange(id, 1000, 100)), file.mid(1000, 100));
    const auto storage = storageRequests();
    ASSERT_EQ(storage.size(), 1u);
    // The end is inclusive: offset 1000 and length 100 give 1000 + 100 - 1 = 1099.
    EXPECT_EQ(storage[0].header("Range"), "bytes=1000-1099");
    EXPECT_EQ(storage[0].header("Authorization"), std::nullopt);
    EXPECT_EQ(serviceDownloads(), 0u);
}

// Asks for 100 bytes at offset 1000 and varies what storage answers. A 206 must hold exactly 100
// bytes, since 99 or 101 cannot be the range asked for. A 200 starts at the beginning of the file,
// so it needs at least 1000 + 100 = 1100 bytes, from which the range is cut; 1099 is one too few.
// Anything else is discarded in favour of the service path.
TEST_F(DownloadTest, RangeAnswersFromStorage) {
    struct Case {
        const char *name;
        ServiceResponse answer;
        bool usable;
    };
    const std::vector<Case> cases{
        {"206 of exactly the length", ServiceResponse::bytes(206, "application/octet-stream", file.mid(1000, 100)),
         true},
        {"200 with the whole file", ServiceResponse::bytes(200, "application/octet-stream", file), true},
        {"200 just long enough", ServiceResponse::bytes(200, "application/octet-stream", file.left(1100)), true},
        {"206 one byte short", ServiceResponse::bytes(206, "application/octet-stream", file.mid(1000, 99)), false},
        {"206 one byte long", ServiceResponse::bytes(206, "application/octet-stream", file.mid(1000, 101)), false},
        {"200 too short for the range", ServiceResponse::bytes(200, "application/octet-stream", file.left(1099)),
         false},
        {"refused", ServiceResponse::empty(403), false},
    };
    for (const auto &item : cases) {
        SCOPED_TRACE(item.name);
        service.clearRequests();
        clock.advance(ApiClient::linkLifetime);
        service.failNext("GET", storagePath, item.answer);
        // The caller gets the same bytes in either case; only the requests counted below tell
        // which way they came.
        EXPECT_EQ(runTask(client.downloadRange(id, 1000, 100)), file.mid(1000, 100));
        EXPECT_EQ(serviceDownloads(), item.usable ? 0u : 1u);
        if (!item.usable) {
            // The fallback must repeat the range, or the service would send the whole file.
            EXPECT_EQ(service.requestsTo(attachment())[0].header("Range"), "bytes=1000-1099");
        }

        // An unusable answer drops the cached address; a usable one keeps it.
        runTask(client.downloadRange(id, 0, 10));
        EXPECT_EQ(linkRequests(), item.usable ? 1u : 2u);
    }
}

TEST_F(DownloadTest, ABrokenConnectionToStorageKeepsTheCachedAddress) {
    service.dropNext("GET", storagePath, -1);
    EXPECT_EQ(runTask(client.downloadRange(id, 10, 10)), file.mid(10, 10));
    EXPECT_EQ(serviceDownloads(), 1u);
    service.clearFaults();
    // With the fault cleared, this second range reaches storage through the address obtained
    // before the break. A lost connection says nothing about the address, unlike a refusal, which
    // drops it.
    EXPECT_EQ(runTask(client.downloadRange(id, 20, 10)), file.mid(20, 10));
    EXPECT_EQ(linkRequests(), 1u);
}

TEST_F(DownloadTest, UnusableRangesOnTheServicePathAreDownloadErrors) {
    store().directDownloads = false;
    // Beyond the end of the file: the service answers 416.
    expectApiError(apiFailureOf(client.downloadRange(id, 5000, 10)), 416, QStringLiteral("download"),
                   QStringLiteral("HTTP 416"));
    service.failNext("GET", servicePath, ServiceResponse::bytes(206, "application/octet-stream", file.mid(0, 9)));
    expectApiError(apiFailureOf(client.downloadRange(id, 0, 10)), 206, QStringLiteral("download"),
                   QStringLiteral("HTTP 206"));
    // Partly beyond the end: a short 206.
    expectApiError(apiFailureOf(client.downloadRange(id, 4995, 10)), 206, QStringLiteral("download"),
                   QStringLiteral("HTTP 206"));
    // A negative offset or a zero length is a mistake of the caller, so it gives
    // std::invalid_argument instead of an API error.
    EXPECT_THROW(runTask(client.downloadRange(id, -1, 10)), std::invalid_argument);
    EXPECT_THROW(runTask(client.downloadRange(id, 0, 0)), std::invalid_argument);
}

TEST_F(DownloadTest, RangesOpenAnyPartOfASealedFile) {
    // Five full chunks and a partial sixth, so ranges can cross chunk borders and also reach a
    // shorter last chunk.
    const auto plain = pattern(5 * FileCipher::chunkSize + 123);
    const auto sealedId = storeFile(seal(plain));
    // The prefix at the start of the sealed file is needed to open any range, so it is fetched
    // once and passed to each openRange call.
    const auto prefix = FileCipher::readPrefix(runTask(client.downloadRange(sealedId, 0, FileCipher::headerSize)));
    // Called by openRange with offsets in the sealed file, which differ from the plain offsets in
    // the cases below.
    const FileStream::EncryptedFetch fetch = [&](qint64 offset, qint64 length) {
        return client.downloadRange(sealedId, offset, length);
    };
    // Plain offsets with an exclusive end: {65535, 65537} is two bytes. The cases take the first
    // byte, two bytes in the middle, a long span and the last ten bytes.
    for (const auto &[start, end] : {std::pair<qint64, qint64>{0, 1}, {65'535, 65'537}, {100'000, 300'000},
                                     {qint64(plain.size()) - 10, qint64(plain.size())}}) {
        SCOPED_TRACE(start);
        EXPECT_EQ(runTask(FileStream::openRange(key, prefix, plain.size(), start, end, fetch)),
                  plain.mid(start, end - start));
    }
    // Every range went to storage through one address request.
    EXPECT_EQ(service.requestsTo(QStringLiteral("/api/attachments/%1/url").arg(sealedId)).size(), 1u);
}

TEST_F(DownloadTest, AnAddressIsReusedFor240Seconds) {
    for (const bool direct : {true, false}) {
        SCOPED_TRACE(direct ? "direct address" : "no direct address");
        // Lets the address from the previous round run out, so that each round starts with a
        // request for a new one.
        clock.advance(ApiClient::linkLifetime);
        service.clearRequests();
        store().directDownloads = direct;

        runTask(client.downloadRange(id, 0, 10));
        runTask(client.downloadStream(id));
        clock.advance(239s);
        runTask(client.downloadRange(id, 10, 10));
        EXPECT_EQ(linkRequests(), 1u);
        // Two ranges and one stream make three downloads. In the second round they all take the
        // service path on a single address request, so the answer that there is no direct address
        // is remembered just like an address.
        EXPECT_EQ(serviceDownloads(), direct ? 0u : 3u);

        // Makes 240 seconds since the address was obtained. The limit itself already counts as
        // expired: at 239 the address was reused, at 240 it is asked for again.
        clock.advance(1s);
        runTask(client.downloadRange(id, 20, 10));
        EXPECT_EQ(linkRequests(), 2u);
    }
}

TEST_F(DownloadTest, StreamsFromStorageWithItsLength) {
    const auto plain = pattern(3 * 1'048'576 + 77);
    const auto sealed = seal(plain);
    const auto sealedId = storeFile(sealed);
    auto download = runTask(client.downloadStream(sealedId));
    // The length is that of the sealed bytes on the wire, not of the plain content, which
    // openStream is told separately.
    EXPECT_EQ(download.length, sealed.size());
    const auto opened = runTask(collect(FileStream::openStream(key, plain.size(), std::move(download.chunks))));
    EXPECT_EQ(opened, plain);
    const auto storage = storageRequests();
    ASSERT_EQ(storage.size(), 1u);
    EXPECT_EQ(storage[0].header("Authorization"), std::nullopt);
}

TEST_F(DownloadTest, AStreamFromStorageThatIsRefusedDropsTheAddress) {
    service.failNext("GET", storagePath, ServiceResponse::error(403, QStringLiteral("expired")));
    EXPECT_EQ(streamWhole(), file);
    // The refusal arrives before any byte is handed over, so the stream can still switch to the
    // service path unnoticed.
    EXPECT_EQ(serviceDownloads(), 1u);
    EXPECT_EQ(streamWhole(), file);
    // The second stream needed a new address because the refused one was dropped. Keeping it would
    // send each later stream to the same refusal first.
    EXPECT_EQ(linkRequests(), 2u);
}

TEST_F(DownloadTest, AConnectionBrokenWhileStreamingFailsTheStream) {
    auto cut = ServiceResponse::bytes(200, "application/octet-stream", file);
    cut.pieceSize = 1000;
    cut.piecePause = 5ms;
    // The connection ends after three pieces of 1000 bytes, out of the 5000 announced.
    cut.dropAfter = 3000;
    service.failNext("GET", storagePath, cut);
    // This succeeds, because the answer's head is in order; the break shows only while the pieces
    // are read. By then bytes have been handed over, so there is no falling back to the service
    // path.
    auto download = runTask(client.downloadStream(id));
    EXPECT_EQ(download.length, file.size());
    QByteArray received;
    const auto error = apiFailureOf(collect(std::move(download.chunks), [&](const QByteArray &piece) {
        received.append(piece);
    }));
    expectApiError(error, 0, QStringLiteral("network"), QStringLiteral("network"));
    // What arrived before the break is still delivered, so a consumer must wait for the stream's
    // end before treating the content as complete.
    EXPECT_EQ(received, file.left(3000));
}

TEST_F(DownloadTest, AStreamTakesItsLengthFromTheStoredSizeAndStopsPastIt) {
    // The caller's stored size is the total, whatever the answer announces.
    auto download = runTask(client.downloadStream(id, file.size()));
    EXPECT_EQ(download.length, file.size());
    EXPECT_EQ(runTask(collect(std::move(download.chunks))), file);

    // An answer that announces more is of no use: storage is dropped for the
    // service's path, which fails the same way.
    expectApiError(apiFailureOf(client.downloadStream(id, file.size() - 1)), 0, QStringLiteral("too_large"),
                   QStringLiteral("réponse de plus de %1 octets").arg(file.size() - 1));
    EXPECT_EQ(serviceDownloads(), 1u);

    // Without an announced length the stream fails where it passes the size,
    // having handed over no byte beyond it.
    auto unannounced = ServiceResponse::bytes(200, "application/octet-stream", file);
    // Chunked transfer has no Content-Length, so the excess cannot be seen in the head and has to
    // be caught while reading.
    unannounced.chunked = true;
    unannounced.pieceSize = 1000;
    unannounced.piecePause = 5ms;
    service.failNext("GET", storagePath, unannounced);
    auto flowing = runTask(client.downloadStream(id, 2500));
    EXPECT_EQ(flowing.length, 2500);
    QByteArray received;
    const auto error = apiFailureOf(collect(std::move(flowing.chunks), [&](const QByteArray &piece) {
        received.append(piece);
    }));
    EXPECT_EQ(error.error, QStringLiteral("too_large"));
    // An upper bound and not an exact count, since how the bytes are split on arrival is not
    // fixed. With pieces of 1000, the third would pass 2500.
    EXPECT_LE(received.size(), 2500);
}

TEST_F(DownloadTest, StorageAddressesStillFollowRedirects) {
    LoopbackService mirror;
    ASSERT_TRUE(mirror.listen());
    mirror.route("GET", QStringLiteral("/copy"), [this](const ServiceRequest &) {
        return ServiceResponse::bytes(200, "application/octet-stream", file);
    }, LoopbackService::Access::open);
    service.failNext("GET", storagePath,
                     ServiceResponse::empty(302).withHeader("Location", (mirror.baseUrl() + "/copy").toUtf8()));
    EXPECT_EQ(runTask(client.download(id)), file);
    ASSERT_EQ(mirror.requests().size(), 1u);
    EXPECT_EQ(mirror.requests()[0].header("Authorization"), std::nullopt);
    // The redirect counts as part of the storage download, so it does not set off the fallback.
    EXPECT_EQ(serviceDownloads(), 0u);
}

TEST_F(TransferTest, AnAvatarLargerThanItsBoundIsRefused) {
    const auto avatarPath = QStringLiteral("/api/users/%1/avatar").arg(userId);
    service.failNext("GET", avatarPath,
                     ServiceResponse::bytes(200, "image/png", QByteArray(ApiClient::avatarLimit + 1, 'p')));
    expectApiError(apiFailureOf(client.getBytes(avatarPath)), 0, QStringLiteral("too_large"),
                   QStringLiteral("réponse de plus de %1 octets").arg(ApiClient::avatarLimit));
}

TEST_F(TransferTest, ConversationAvatarsAreForMembers) {
    // A PNG signature followed by random bytes is enough here: the picture is compared byte for
    // byte and not decoded by the test.
    const QByteArray picture = "\x89PNG\r\n\x1a\n" + secureRandomBytes(500);
    const auto path = QStringLiteral("/api/conversations/%1/avatar").arg(conversationId);
    // A member asking before any upload gets 404, whereas the outsider below gets 403.
    expectApiError(apiFailureOf(client.getBytes(path)), 404, QStringLiteral("download"), QStringLiteral("HTTP 404"));
    const auto conversation = runTask(client.putBytes(path, "image/png", picture));
    EXPECT_EQ(conversation.at("id"), conversationId);
    // The first upload gives version 1, which the next request passes back as "v".
    EXPECT_EQ(conversation.at("avatar_version"), 1);
    const ApiClient::Query version{{QStringLiteral("v"), QStringLiteral("1")}};
    EXPECT_EQ(runTask(client.getBytes(path, version)), picture);

    // A second client with its own token, so that the outsider's requests leave the fixture's
    // client untouched.
    ApiClient stranger(service.baseUrl());
    stranger.token = service.createToken(service.createUser(QStringLiteral("mallory")));
    EXPECT_EQ(apiFailureOf(stranger.getBytes(path)).status, 403);
    EXPECT_EQ(apiFailureOf(stranger.putBytes(path, "image/png", picture)).error, QStringLiteral("not_member"));
}

TEST_F(TransferTest, AvatarsAreRawBytes) {
    const QByteArray picture = "\x89PNG\r\n\x1a\n" + secureRandomBytes(2000);
    const auto me = runTask(client.putBytes(QStringLiteral("/api/me/avatar"), "image/png", picture));
    EXPECT_EQ(me.at("id"), userId);
    EXPECT_EQ(me.at("avatar_version"), 1);
    const auto &put = service.requests().back();
    EXPECT_EQ(put.header("Content-Type"), "image/png");
    EXPECT_EQ(put.header("Authorization"), "Bearer " + token.toUtf8());

    const ApiClient::Query version{{QStringLiteral("v"), QStringLiteral("1")}};
    const auto avatarPath = QStringLiteral("/api/users/%1/avatar").arg(userId);
    EXPECT_EQ(runTask(client.getBytes(avatarPath, version)), picture);
    EXPECT_EQ(service.requests().back().query.toString(QUrl::FullyEncoded), "v=1");

    // The refusal goes by what was sent as an image, and here the service's own code reaches the
    // caller: uploads report "invalid_image", where a failed download reports only its status.
    expectApiError(apiFailureOf(client.putBytes(QStringLiteral("/api/me/avatar"), "text/plain", "hello")), 400,
                   QStringLiteral("invalid_image"), QStringLiteral("invalid_image"));
    runTask(client.delete_(QStringLiteral("/api/me/avatar")));
    // After deletion the old version number does not bring the picture back.
    expectApiError(apiFailureOf(client.getBytes(avatarPath, version)), 404, QStringLiteral("download"),
                   QStringLiteral("HTTP 404"));
    // The upload has no second path to try, so a lost connection goes straight to the caller.
    service.dropNext("PUT", QStringLiteral("/api/me/avatar"), -1);
    expectApiError(apiFailureOf(client.putBytes(QStringLiteral("/api/me/avatar"), "image/png", picture)), 0,
                   QStringLiteral("network"), QStringLiteral("network"));
}

} // namespace
