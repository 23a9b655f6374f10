// The loopback service's attachment endpoints as a client without the
// application's rules sees them.
#include "api/network_http_client.h"
#include "attachment_routes.h"
#include "conversation_routes.h"
#include "run_task.h"
#include "service_fixture.h"

namespace {

struct Answer {
    int status = 0;
    HttpHead head;
    QByteArray body;

    // Parsed only on request, since some answers have an empty or binary body.
    Json json() const { return parseJson(body); }
};

class AttachmentServiceTest : public ServiceTest {
protected:
    // Sends one request and waits for the whole answer. Error statuses come back as ordinary
    // answers, so a test can compare a 403 as easily as a 200. Without a body argument the request
    // has no body at all, which differs from an empty one.
    Answer send(QByteArray method, const QString &pathAndQuery, HttpHeaders headers = {},
                std::optional<QByteArray> body = std::nullopt) {
        HttpRequest request{.method = std::move(method),
                            .url = QUrl(service.baseUrl() + pathAndQuery),
                            .headers = std::move(headers),
                            .body = std::move(body)};
        auto answer = runTask(http.send(std::move(request)));
        // The body is read with a bound of 1 << 20, or 1 048 576 bytes, far above what these tests
        // exchange.
        auto bytes = runTask(answer->readAll(1 << 20));
        return Answer{answer->status(), answer->head(), bytes};
    }

    // Authorization is the first and only entry. The range test depends on that position when it
    // strips the token with mid(1).
    HttpHeaders bearer() const { return {{"Authorization", "Bearer " + token.toUtf8()}}; }

    // A direct upload offer for a file of the given size.
    Json offer(qint64 size) {
        const Json ask{{"category", "document"}, {"size", size}};
        auto headers = bearer();
        headers.emplaceBack("Content-Type", "application/json");
        const auto answer = send("POST", QStringLiteral("/api/conversations/%1/attachments/direct").arg(conversationId), headers,
                                 dumpJson(ask));
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns one.
        EXPECT_EQ(answer.status, 200);
        return answer.json();
    }

    // The path of an address the service handed out.
    static QString pathOf(const Json &address) { return QUrl(toQString(address.get<std::string>())).path(); }

    Answer complete(qint64 id) {
        return send("POST", QStringLiteral("/api/attachments/%1/complete").arg(id), bearer());
    }

    // A reference to the service's own state, so tests can plant files and look at stored bytes
    // without going through HTTP.
    AttachmentStore &store() { return service.attachments(); }

    NetworkHttpClient http;
};

TEST_F(AttachmentServiceTest, DirectUploadNeedsItsSecretAndTheAnnouncedSize) {
    const auto upload = offer(10);
    const auto id = upload.at("id").get<qint64>();
    const auto path = pathOf(upload.at("url"));
    ASSERT_TRUE(path.startsWith(QStringLiteral("/storage/upload/%1/").arg(id)));
    EXPECT_EQ(upload.at("headers").at("Content-Type"), "application/octet-stream");

    // Another secret of the same length, or another id, is refused alike.
    auto wrongSecret = path;
    // Changes the last character to one that surely differs: a final 0 becomes 1, anything else
    // becomes 0. The length stays the same, so only the content of the secret can cause the
    // refusal.
    wrongSecret[wrongSecret.size() - 1] = wrongSecret.back() == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    EXPECT_EQ(send("PUT", wrongSecret, {}, QByteArray(10, 'x')).status, 403);
    auto otherId = path;
    otherId.replace(QStringLiteral("/upload/%1/").arg(id), QStringLiteral("/upload/%1/").arg(id + 1));
    EXPECT_EQ(send("PUT", otherId, {}, QByteArray(10, 'x')).status, 403);

    // Not what was announced: refused, and completion finds no file.
    const auto short_ = send("PUT", path, {}, QByteArray(9, 'x'));
    EXPECT_EQ(short_.status, 400);
    EXPECT_EQ(short_.json().at("error"), "size_mismatch");
    EXPECT_EQ(complete(id).json().at("error"), "invalid_file");

    // No bearer token needed: the secret is the permission.
    EXPECT_EQ(send("PUT", path, {}, QByteArray(10, 'x')).status, 200);
    const auto record = complete(id);
    EXPECT_EQ(record.status, 200);
    EXPECT_EQ(record.json().at("size"), 10);
    EXPECT_EQ(store().attachments.at(id).bytes, QByteArray(10, 'x'));

    // Once complete, the upload address is spent.
    EXPECT_EQ(send("PUT", path, {}, QByteArray(10, 'y')).status, 403);
    // The late upload carried other bytes of the same size, so this shows that the refusal came
    // before anything was overwritten.
    EXPECT_EQ(store().attachments.at(id).bytes, QByteArray(10, 'x'));
}

TEST_F(AttachmentServiceTest, OnlyTheUploaderCompletes) {
    const auto id = offer(3).at("id").get<qint64>();
    const auto other = service.createToken(service.createUser(QStringLiteral("bob")));
    const HttpHeaders otherBearer{{"Authorization", "Bearer " + other.toUtf8()}};
    // Another user's token gets 404, as if the attachment did not exist, while a request without a
    // token gets 401.
    EXPECT_EQ(send("POST", QStringLiteral("/api/attachments/%1/complete").arg(id), otherBearer).status, 404);
    EXPECT_EQ(send("POST", QStringLiteral("/api/attachments/%1/complete").arg(id)).status, 401);
}

TEST_F(AttachmentServiceTest, RelayChecksItsQueryAndType) {
    auto headers = bearer();
    headers.emplaceBack("Content-Type", "application/octet-stream");
    const auto base = QStringLiteral("/api/conversations/%1/attachments").arg(conversationId);
    // Each refused request departs from the accepted one in a single point: no e2ee flag, an
    // unknown category, then no content type.
    EXPECT_EQ(send("POST", base + QStringLiteral("?category=photo"), headers, "abc").status, 400);
    EXPECT_EQ(send("POST", base + QStringLiteral("?e2ee=1&category=sticker"), headers, "abc").status, 400);
    EXPECT_EQ(send("POST", base + QStringLiteral("?e2ee=1&category=photo"), bearer(), "abc").status, 400);
    const auto stored = send("POST", base + QStringLiteral("?e2ee=1&category=photo"), headers, "abc");
    EXPECT_EQ(stored.status, 201);
    EXPECT_EQ(stored.json().at("size"), 3);
    EXPECT_EQ(stored.json().at("e2ee"), true);
}

TEST_F(AttachmentServiceTest, DownloadsAnswerByteRanges) {
    auto &file = store().addFile(conversationId, userId, QStringLiteral("document"), "0123456789");
    // Set by hand so that the storage address can be written out below; both routes then serve the
    // same ten bytes.
    file.downloadSecret = "s3cret";
    const auto path = QStringLiteral("/api/attachments/%1").arg(file.id);

    struct Case {
        QByteArray range;
        int status;
        QByteArray body;
        QByteArray contentRange;
    };
    // Offsets are inclusive, so "bytes=2-5" is four bytes. An end past the file is clipped: 7-20
    // becomes 7-9. "bytes=-3" counts from the end, giving 7-9 again. A range that selects nothing,
    // such as "10-" on ten bytes or "-0", answers 416 with the size alone. A reversed range,
    // several ranges or another unit is ignored, and the whole file comes with 200.
    const std::vector<Case> cases{
        {{}, 200, "0123456789", {}},
        {"bytes=2-5", 206, "2345", "bytes 2-5/10"},
        {"bytes=8-", 206, "89", "bytes 8-9/10"},
        {"bytes=7-20", 206, "789", "bytes 7-9/10"},
        {"bytes=-3", 206, "789", "bytes 7-9/10"},
        {"bytes=10-", 416, {}, "bytes */10"},
        {"bytes=-0", 416, {}, "bytes */10"},
        {"bytes=5-2", 200, "0123456789", {}},
        {"bytes=0-1,4-5", 200, "0123456789", {}},
        {"items=0-1", 200, "0123456789", {}},
    };
    for (const auto &item : cases) {
        SCOPED_TRACE(item.range.toStdString());
        auto headers = bearer();
        if (!item.range.isEmpty())
            headers.emplaceBack("Range", item.range);
        for (const auto &target : {path, QStringLiteral("/storage/files/%1/s3cret").arg(file.id)}) {
            // The storage address takes no token: mid(1) removes Authorization and leaves Range,
            // or nothing in the case without a range.
            const auto answer = send("GET", target, target == path ? headers : HttpHeaders(headers.mid(1)));
            EXPECT_EQ(answer.status, item.status);
            EXPECT_EQ(answer.body, item.body);
            EXPECT_EQ(answer.head.header("Content-Range"), item.contentRange);
        }
    }
    // Differs from the real secret only in the case of its last letter, so the comparison has to
    // be exact.
    EXPECT_EQ(send("GET", QStringLiteral("/storage/files/%1/s3creT").arg(file.id)).status, 403);
}

TEST_F(AttachmentServiceTest, AttachmentsAreForMembersOfTheirConversation) {
    const auto bob = service.createUser(QStringLiteral("bob"));
    const auto bobBearer = HttpHeaders{{"Authorization", "Bearer " + service.createToken(bob).toUtf8()}};
    // Both users belong to this conversation, while the fixture's own conversation does not
    // include bob. One file in each gives an allowed and a refused case.
    const auto shared = service.conversations().create(QStringLiteral("direct"), {userId, bob});
    // Held by reference while a second file is added, so the store has to keep its entries in
    // place as it grows.
    const auto &file = store().addFile(shared, bob, QStringLiteral("photo"), "sealed");
    const auto &elsewhere = store().addFile(conversationId, userId, QStringLiteral("photo"), "mine");
    const auto bytesOf = [](qint64 id) { return QStringLiteral("/api/attachments/%1").arg(id); };
    const auto urlOf = [](qint64 id) { return QStringLiteral("/api/attachments/%1/url").arg(id); };
    const auto uploadsTo = [](qint64 id) { return QStringLiteral("/api/conversations/%1/attachments").arg(id); };

    EXPECT_EQ(send("GET", bytesOf(file.id), bearer()).body, "sealed");
    EXPECT_EQ(send("GET", urlOf(file.id), bearer()).status, 200);
    // Not a member of the conversation the file was uploaded to, nor of one
    // that does not exist: nothing to see, nothing to upload.
    EXPECT_EQ(send("GET", bytesOf(elsewhere.id), bobBearer).status, 404);
    EXPECT_EQ(send("GET", urlOf(elsewhere.id), bobBearer).status, 404);
    // An existing conversation and a missing one must answer alike, so that an outsider cannot
    // tell them apart.
    for (const auto target : {conversationId, qint64(99)}) {
        SCOPED_TRACE(target);
        // The body lacks category and size, and the upload after it has no content type. Both
        // still answer 403 rather than 400: membership is checked before the request's content.
        EXPECT_EQ(send("POST", uploadsTo(target) + QStringLiteral("/direct"), bobBearer, "{}").status, 403);
        EXPECT_EQ(send("POST", uploadsTo(target) + QStringLiteral("?e2ee=1&category=photo"), bobBearer, "x").status, 403);
    }

    // One who left still reads what was shared while a member, and uploads no more.
    service.conversations().leave(shared, userId);
    // The file was uploaded by bob, so the right to read it comes from having been a member and
    // not from being its uploader.
    EXPECT_EQ(send("GET", bytesOf(file.id), bearer()).body, "sealed");
    EXPECT_EQ(send("POST", uploadsTo(shared) + QStringLiteral("?e2ee=1&category=photo"), bearer(), "x").status, 403);
}

} // namespace
