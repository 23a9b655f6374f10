/*
 * Runs ApiClient against a local HTTP service from the fixture and checks what goes out and what
 * comes back. A typical test plants an answer, a delay or a dropped connection for a path, runs
 * the request's task to its end with runTask or failureOf, then looks at the result, at the
 * request the service recorded, or at the counters raised by the client's callbacks. The fixture's
 * client starts signed in with the fixture's token; a few tests build clients of their own for
 * another address or a fresh connection.
 */
#include "api/api_client.h"
#include "api/json_document.h"
#include "run_task.h"
#include "service_fixture.h"
#include "state/data_usage.h"

#include <QTcpServer>

using namespace std::chrono_literals;

namespace {

// Runs a task that must fail and hands back its ApiException for the caller's checks. A success or
// another exception is recorded as a test failure without stopping the test; the status -1
// returned then matches no status expected here, so checks on it fail too.
template <typename Answer>
ApiException failureOf(QCoro::Task<Answer> task) {
    try {
        runTask(std::move(task));
    } catch (const ApiException &error) {
        return error;
    } catch (const std::exception &other) {
        ADD_FAILURE() << "the request failed with another error: " << other.what();
        return ApiException(-1, {}, {});
    }
    ADD_FAILURE() << "the request did not fail with ApiException";
    return ApiException(-1, {}, {});
}

class ApiClientTest : public ServiceTest {
protected:
    ApiClientTest() : client(service.baseUrl()) {
        client.token = token;
        client.onUnauthorized = [this] { ++unauthorizedCalls; };
        client.onRestricted = [this] { ++restrictedCalls; };
    }

    // Call it only after a request has reached the service: back() of an empty list is undefined.
    const ServiceRequest &lastRequest() const { return service.requests().back(); }

    ApiClient client;
    int unauthorizedCalls = 0;
    int restrictedCalls = 0;
};

TEST_F(ApiClientTest, GetSendsTheBearerTokenAndDecodesTheAnswer) {
    const auto me = runTask(client.get(QStringLiteral("/api/me")));
    EXPECT_EQ(me.at("id"), userId);
    EXPECT_EQ(me.at("username"), "alice");
    EXPECT_EQ(lastRequest().header("Authorization"), "Bearer " + token.toUtf8());
    EXPECT_EQ(lastRequest().header("Content-Type"), std::nullopt);
}

// The code falls back to "error" when the body gives none or null. The message falls back first to
// the code that was sent, then to "HTTP" and the status: "invalid_code" alone serves as both,
// while an empty 404 gives "HTTP 404".
TEST_F(ApiClientTest, ErrorAnswersMapOntoApiException) {
    struct Case {
        const char *name;
        ServiceResponse answer;
        int status;
        QString error;
        QString message;
        std::optional<std::chrono::seconds> retryAfter;
        // How often each callback must run: unauthorized needs both the status 401 and the code
        // "unauthorized", while account_restricted counts with 403 and 409 alike.
        int unauthorized;
        int restricted;
    };
    const std::vector<Case> cases{
        {"404 with an empty body", ServiceResponse::empty(404), 404, "error", "HTTP 404", {}, 0, 0},
        {"error without message", ServiceResponse::json(400, {{"error", "invalid_code"}}), 400, "invalid_code",
         "invalid_code", {}, 0, 0},
        {"error and message", ServiceResponse::json(400, {{"error", "bad"}, {"message", "Bad input"}}), 400, "bad",
         "Bad input", {}, 0, 0},
        {"null error", ServiceResponse::json(409, {{"error", nullptr}, {"message", "m"}}), 409, "error", "m", {}, 0,
         0},
        {"JSON that is not an object", ServiceResponse::json(422, Json::array({1, 2})), 422, "error", "HTTP 422", {},
         0, 0},
        {"HTML error page", ServiceResponse::bytes(500, "text/html", "<h1>oops</h1>"), 500, "error", "HTTP 500", {},
         0, 0},
        {"401 with another code", ServiceResponse::json(401, {{"error", "invalid_credentials"}}), 401,
         "invalid_credentials", "invalid_credentials", {}, 0, 0},
        {"401 unauthorized", ServiceResponse::json(401, {{"error", "unauthorized"}}), 401, "unauthorized",
         "unauthorized", {}, 1, 0},
        {"403 unauthorized", ServiceResponse::json(403, {{"error", "unauthorized"}}), 403, "unauthorized",
         "unauthorized", {}, 0, 0},
        {"403 account_restricted", ServiceResponse::json(403, {{"error", "account_restricted"}}), 403,
         "account_restricted", "account_restricted", {}, 0, 1},
        {"409 account_restricted", ServiceResponse::json(409, {{"error", "account_restricted"}}), 409,
         "account_restricted", "account_restricted", {}, 0, 1},
        {"retry-after in seconds",
         ServiceResponse::json(429, {{"error", "too_fast"}}).withHeader("Retry-After", "7"), 429, "too_fast",
         "too_fast", 7s, 0, 0},
        {"retry-after as an HTTP date",
         ServiceResponse::json(429, {{"error", "too_fast"}}).withHeader("Retry-After", "Wed, 21 Oct 2015 07:28:00 GMT"),
         429, "too_fast", "too_fast", {}, 0, 0},
        {"empty retry-after", ServiceResponse::empty(503).withHeader("Retry-After", ""), 503, "error", "HTTP 503", {},
         0, 0},
    };
    for (const auto &item : cases) {
        // A read-only document fails as a tree does.
        for (const bool asDocument : {false, true}) {
            SCOPED_TRACE(std::string(item.name) + (asDocument ? " (document)" : ""));
            // The counters add up over a test, so each round starts them at zero.
            unauthorizedCalls = restrictedCalls = 0;
            service.failNext("GET", QStringLiteral("/api/thing"), item.answer);
            const auto error = asDocument ? failureOf(client.getDocument(QStringLiteral("/api/thing")))
                                          : failureOf(client.get(QStringLiteral("/api/thing")));
            EXPECT_EQ(error.status, item.status);
            EXPECT_EQ(error.error, item.error);
            EXPECT_EQ(error.message, item.message);
            EXPECT_EQ(error.retryAfter, item.retryAfter);
            EXPECT_EQ(unauthorizedCalls, item.unauthorized);
            EXPECT_EQ(restrictedCalls, item.restricted);
        }
    }
}

// Three requests get the same 401 answer and differ only in how the token they were sent with
// compares to the one the client holds when the answer arrives.
TEST_F(ApiClientTest, A401EndsTheSessionOnlyForTheTokenStillInUse) {
    const auto unauthorized = [] { return ServiceResponse::json(401, {{"error", "unauthorized"}}); };
    // Sent before a sign-in replaced the token: the new session stays.
    service.failNext("GET", QStringLiteral("/api/old"), unauthorized());
    // A QCoro task starts running when it is created, so this request takes the old token before
    // the next line replaces it.
    auto before = client.get(QStringLiteral("/api/old"));
    client.token = QStringLiteral("the-new-session");
    EXPECT_EQ(failureOf(std::move(before)).status, 401);
    // Sent without any token.
    client.token.reset();
    service.route("GET", QStringLiteral("/api/anonymous"), [&](const ServiceRequest &) { return unauthorized(); },
                  LoopbackService::Access::open);
    EXPECT_EQ(failureOf(client.get(QStringLiteral("/api/anonymous"))).status, 401);
    EXPECT_EQ(unauthorizedCalls, 0);
    // Sent with the token in use.
    client.token = token;
    service.failNext("GET", QStringLiteral("/api/current"), unauthorized());
    EXPECT_EQ(failureOf(client.get(QStringLiteral("/api/current"))).status, 401);
    EXPECT_EQ(unauthorizedCalls, 1);
}

TEST_F(ApiClientTest, ARejectedTokenEndsTheSessionBeforeTheCallerSeesTheError) {
    service.revokeToken(token);
    bool callbackRanFirst = false;
    client.onUnauthorized = [&] { callbackRanFirst = true; };
    const auto error = failureOf(client.get(QStringLiteral("/api/me")));
    // A callback put off until after the error is thrown could leave this false.
    EXPECT_TRUE(callbackRanFirst);
    EXPECT_EQ(error.status, 401);
    EXPECT_EQ(error.error, "unauthorized");
    EXPECT_EQ(error.message, "unauthorized");
}

// An answer that is not JSON is no error when its status says success: an HTML page and an empty
// 204 both read as null, and getDocument gives a document whose root is null.
TEST_F(ApiClientTest, SuccessWithoutAJsonBodyGivesNull) {
    service.failNext("GET", QStringLiteral("/api/page"), ServiceResponse::bytes(200, "text/html", "<p>hi</p>"));
    EXPECT_TRUE(runTask(client.get(QStringLiteral("/api/page"))).is_null());
    service.failNext("DELETE", QStringLiteral("/api/page"), ServiceResponse::empty(204));
    EXPECT_TRUE(runTask(client.delete_(QStringLiteral("/api/page"))).is_null());
    service.failNext("GET", QStringLiteral("/api/page"), ServiceResponse::bytes(200, "text/html", "<p>hi</p>"));
    EXPECT_TRUE(runTask(client.getDocument(QStringLiteral("/api/page")))->root().isNull());
}

TEST_F(ApiClientTest, GetDocumentReadsTheAnswerAsGetDoes) {
    const auto me = runTask(client.getDocument(QStringLiteral("/api/me")));
    EXPECT_EQ(me->root().find("id").truncated(), userId);
    EXPECT_EQ(me->root().find("username").text(), "alice");
    EXPECT_EQ(lastRequest().header("Authorization"), "Bearer " + token.toUtf8());
}

// A status of 200 does not hide broken JSON, and the error stays the parser's own. failureOf would
// record that as the wrong exception type, hence EXPECT_THROW.
TEST_F(ApiClientTest, ABodyThatClaimsJsonButDoesNotParseRaisesTheParserError) {
    service.failNext("GET", QStringLiteral("/api/broken"), ServiceResponse::bytes(200, "application/json", "{\"a\":"));
    EXPECT_THROW(runTask(client.get(QStringLiteral("/api/broken"))), Json::parse_error);
    service.failNext("GET", QStringLiteral("/api/broken"), ServiceResponse::bytes(200, "application/json", "{\"a\":"));
    EXPECT_THROW(runTask(client.getDocument(QStringLiteral("/api/broken"))), Json::parse_error);
}

TEST_F(ApiClientTest, OnlyRequestsWithABodyCarryAContentType) {
    const Json body{{"text", "héllo"}};
    // The empty method covers the different verbs used below, and the count -1 keeps the answer in
    // place for all of these requests.
    service.failNext({}, QStringLiteral("/api/items"), ServiceResponse::empty(204), -1);

    runTask(client.get(QStringLiteral("/api/items")));
    runTask(client.delete_(QStringLiteral("/api/items")));
    // A POST without a body belongs to this group too: the body decides about the header, not the
    // verb.
    runTask(client.post(QStringLiteral("/api/items")));
    for (const auto &request : service.requests()) {
        EXPECT_EQ(request.header("Content-Type"), std::nullopt) << request.method.constData();
        EXPECT_TRUE(request.body.isEmpty());
    }
    service.clearRequests();

    runTask(client.post(QStringLiteral("/api/items"), body));
    runTask(client.put(QStringLiteral("/api/items"), body));
    runTask(client.patch(QStringLiteral("/api/items"), body));
    // Stops the test on a wrong count, since the indexes below could otherwise run past the end.
    ASSERT_EQ(service.requests().size(), 3u);
    for (const auto &request : service.requests()) {
        EXPECT_EQ(request.header("Content-Type"), "application/json") << request.method.constData();
        EXPECT_EQ(request.json(), body);
    }
    EXPECT_EQ(service.requests()[0].method, "POST");
    EXPECT_EQ(service.requests()[1].method, "PUT");
    EXPECT_EQ(service.requests()[2].method, "PATCH");
}

// The service's 401 is expected; what matters is that no empty "Bearer " header goes out in place
// of the token.
TEST_F(ApiClientTest, WithoutATokenNoAuthorizationHeaderIsSent) {
    client.token.reset();
    const auto error = failureOf(client.get(QStringLiteral("/api/me")));
    EXPECT_EQ(error.status, 401);
    EXPECT_EQ(lastRequest().header("Authorization"), std::nullopt);
}

TEST_F(ApiClientTest, QueryValuesArriveIntact) {
    service.failNext("GET", QStringLiteral("/api/search"), ServiceResponse::empty(204));
    // Left unescaped, + can be read as a space, & starts a new pair and # ends the query, so each
    // would change the value on arrival.
    const ApiClient::Query query{{QStringLiteral("q"), QStringLiteral("a+b &c=d/é?#")},
                                 {QStringLiteral("limit"), QStringLiteral("20")}};
    runTask(client.get(QStringLiteral("/api/search"), query));
    EXPECT_EQ(lastRequest().queryValue(QStringLiteral("q")), QStringLiteral("a+b &c=d/é?#"));
    EXPECT_EQ(lastRequest().queryValue(QStringLiteral("limit")), QStringLiteral("20"));
}

TEST_F(ApiClientTest, TransportFailuresAreNetworkErrors) {
    // Status 0 stands for a request without a usable answer. The code then tells which kind, here
    // "network" and in the size test "too_large".
    const auto expectNetwork = [](const ApiException &error) {
        EXPECT_EQ(error.status, 0);
        EXPECT_EQ(error.error, "network");
        EXPECT_EQ(error.message, "network");
        EXPECT_EQ(error.retryAfter, std::nullopt);
    };
    {
        SCOPED_TRACE("dropped before answering");
        // Qt's HTTP layer tries a connection closed before any answer again: drop every attempt.
        service.dropNext("POST", QStringLiteral("/api/messages"), -1);
        expectNetwork(failureOf(client.post(QStringLiteral("/api/messages"), Json{{"text", "hi"}})));
        service.clearFaults();
    }
    {
        SCOPED_TRACE("broken off inside the body");
        auto cut = ServiceResponse::json(200, {{"text", std::string(10000, 'x')}});
        // The 200 is already sent when the connection breaks after 100 of more than 10000 bytes,
        // so this checks that a cut body is not taken for a short success.
        cut.dropAfter = 100;
        service.failNext("GET", QStringLiteral("/api/me"), cut);
        expectNetwork(failureOf(client.get(QStringLiteral("/api/me"))));
    }
    {
        SCOPED_TRACE("nobody listening");
        // Listening once makes the system pick a free port. The port has to be read before
        // close(), after which nobody accepts connections there.
        QTcpServer closed;
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
        ApiClient nowhere(QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort()));
        closed.close();
        expectNetwork(failureOf(nowhere.get(QStringLiteral("/api/me"))));
    }
}

// Sending such a request again could carry out its action twice, so the client must keep the HTTP
// layer from repeating it.
TEST_F(ApiClientTest, ARequestWithABodyIsSentOnceWhenTheConnectionClosesWithoutAnAnswer) {
    struct Case {
        const char *name;
        QByteArray method;
        std::function<QCoro::Task<Json>(ApiClient &)> call;
    };
    const QString path = QStringLiteral("/api/once");
    const Json body{{"text", "hi"}};
    const std::vector<Case> cases{
        {"post", "POST", [&](ApiClient &api) { return api.post(path, body); }},
        {"post without a body", "POST", [&](ApiClient &api) { return api.post(path); }},
        {"put", "PUT", [&](ApiClient &api) { return api.put(path, body); }},
        {"patch", "PATCH", [&](ApiClient &api) { return api.patch(path, body); }},
        {"raw bytes", "PUT", [&](ApiClient &api) { return api.putBytes(path, "image/png", QByteArray(5000, 'p')); }},
    };
    for (const auto &item : cases) {
        SCOPED_TRACE(item.name);
        // Each on a client of its own: Qt's HTTP layer tries again only so
        // many times per connection.
        ApiClient fresh(service.baseUrl());
        fresh.token = token;
        service.clearRequests();
        // The service reads the whole request, then closes without answering.
        service.dropNext(item.method, path, -1);
        const auto error = failureOf(item.call(fresh));
        EXPECT_EQ(error.status, 0);
        EXPECT_EQ(error.error, "network");
        // Every attempt is dropped but still recorded, so a count of one proves that there was no
        // retry.
        EXPECT_EQ(service.requestsTo(path).size(), 1u);
        service.clearFaults();
    }
}

TEST_F(ApiClientTest, TheTokenFollowsNoRedirectToAnotherOrigin) {
    // A second service on its own port, whose landing routes answer with success: a followed
    // redirect would show both in the result and in its request list.
    LoopbackService elsewhere;
    ASSERT_TRUE(elsewhere.listen());
    elsewhere.route("GET", QStringLiteral("/api/landing"), [](const ServiceRequest &) {
        return ServiceResponse::json(200, {{"landed", true}});
    }, LoopbackService::Access::open);
    // Needed because 307 keeps the method, so a followed POST would arrive as a POST.
    elsewhere.route("POST", QStringLiteral("/api/landing"), [](const ServiceRequest &) {
        return ServiceResponse::json(200, {{"landed", true}});
    }, LoopbackService::Access::open);
    const auto redirectTo = [](const QString &address, int status) {
        return ServiceResponse::empty(status).withHeader("Location", address.toUtf8());
    };
    const auto landing = elsewhere.baseUrl() + QStringLiteral("/api/landing");

    struct Case {
        const char *name;
        int status;
        // Called only inside the loop, since a task made in the table would start before its
        // redirect is planted.
        std::function<QCoro::Task<Json>()> call;
        QByteArray method;
    };
    const std::vector<Case> cases{
        {"302 of a GET", 302, [&] { return client.get(QStringLiteral("/api/hop")); }, "GET"},
        {"307 of a POST", 307, [&] { return client.post(QStringLiteral("/api/hop"), Json{{"a", 1}}); }, "POST"},
        {"308 of a GET", 308, [&] { return client.get(QStringLiteral("/api/hop")); }, "GET"},
    };
    for (const auto &item : cases) {
        SCOPED_TRACE(item.name);
        service.failNext(item.method, QStringLiteral("/api/hop"), redirectTo(landing, item.status));
        EXPECT_EQ(failureOf(item.call()).error, "network");
    }
    EXPECT_TRUE(elsewhere.requests().empty());

    // Another port of the same host is another origin as well; the same origin is followed.
    // A route rather than a single answer: Qt's HTTP layer may send a GET twice
    // and then mixes both answers into one body.
    service.route("GET", QStringLiteral("/api/hop"), [&](const ServiceRequest &) {
        return redirectTo(service.baseUrl() + QStringLiteral("/api/me"), 302);
    });
    // Ends at /api/me with the token still attached, so the refusal above is about the origin and
    // not about redirects as such.
    EXPECT_EQ(runTask(client.get(QStringLiteral("/api/hop"))).at("id"), userId);
    EXPECT_EQ(lastRequest().path, "/api/me");
    EXPECT_EQ(lastRequest().header("Authorization"), "Bearer " + token.toUtf8());
}

TEST_F(ApiClientTest, AJsonAnswerLargerThanItsBoundIsRefusedWhole) {
    // A JSON text of exactly n bytes.
    const auto answerOf = [](qint64 size) {
        // The two quotes count as well: size 10 gives eight x and two quotes, a valid JSON string.
        return ServiceResponse::bytes(200, "application/json", '"' + QByteArray(size - 2, 'x') + '"');
    };
    service.failNext("GET", QStringLiteral("/api/big"), answerOf(ApiClient::jsonAnswerLimit));
    // An answer exactly at the bound passes, and the parsed string is two shorter because the
    // quotes are gone.
    EXPECT_EQ(runTask(client.get(QStringLiteral("/api/big"))).get<std::string>().size(),
              std::size_t(ApiClient::jsonAnswerLimit - 2));

    // A chunked answer has no Content-Length, so its size shows only while the body arrives. One
    // byte over the bound must fail with and without that header.
    for (const bool chunked : {false, true}) {
        SCOPED_TRACE(chunked);
        auto answer = answerOf(ApiClient::jsonAnswerLimit + 1);
        answer.chunked = chunked;
        service.failNext("GET", QStringLiteral("/api/big"), answer);
        const auto error = failureOf(client.get(QStringLiteral("/api/big")));
        EXPECT_EQ(error.status, 0);
        EXPECT_EQ(error.error, "too_large");
    }
}

TEST_F(ApiClientTest, RequestsInFlightAtOnceAllComplete) {
    service.delayNext("GET", QStringLiteral("/api/about"), 200ms);
    // Already running when the next request starts, and held back 200 ms by the service, so the
    // two overlap.
    auto slow = client.get(QStringLiteral("/api/about"));
    const auto fast = runTask(client.get(QStringLiteral("/api/me")));
    EXPECT_EQ(fast.at("id"), userId);
    EXPECT_EQ(runTask(std::move(slow)).at("max_upload_mb"), 100);
}

TEST_F(ApiClientTest, PingMeasuresOneAboutRequest) {
    service.delayNext("GET", QStringLiteral("/api/about"), 50ms);
    const auto elapsed = runTask(client.ping());
    // The planted delay is the floor: a shorter time would mean that the measurement ended before
    // the answer came. The ceiling is loose so that a slow machine does not fail the test.
    EXPECT_GE(elapsed, 50ms);
    EXPECT_LT(elapsed, 10s);
    EXPECT_EQ(lastRequest().path, "/api/about");
    EXPECT_EQ(lastRequest().header("Authorization"), "Bearer " + token.toUtf8());
}

// The client holds a token here, yet this request must leave it out. The German service name shows
// that the language reached the service.
TEST_F(ApiClientTest, ServiceStatusIsPublicAndInTheInterfaceLanguage) {
    const auto document = runTask(client.serviceStatus(QStringLiteral("de")));
    EXPECT_EQ(document.at("status"), "ok");
    EXPECT_EQ(document.at("services").at(0).at("name"), "Nachrichten");
    const auto &request = lastRequest();
    EXPECT_EQ(request.path, "/status");
    EXPECT_EQ(request.query.toString(QUrl::FullyEncoded), "format=json&lang=de");
    EXPECT_EQ(request.header("Authorization"), std::nullopt);
}

TEST_F(ApiClientTest, ServiceStatusWhileDown) {
    // Being down is a valid answer for this call: the document says so and nothing is thrown. An
    // HTML 503 and a dropped connection are failures, reported as for other requests.
    service.down = true;
    EXPECT_EQ(runTask(client.serviceStatus(QStringLiteral("en"))).at("status"), "down");

    service.failNext("GET", QStringLiteral("/status"), ServiceResponse::bytes(503, "text/html", "<h1>down</h1>"));
    const auto error = failureOf(client.serviceStatus(QStringLiteral("en")));
    EXPECT_EQ(error.status, 503);
    EXPECT_EQ(error.error, "error");
    EXPECT_EQ(error.message, "HTTP 503");

    service.dropNext("GET", QStringLiteral("/status"), -1);
    EXPECT_EQ(failureOf(client.serviceStatus(QStringLiteral("en"))).error, "network");
}

// Needs no service, since no request is sent. Putting ws in place of a leading http also turns
// https into wss. The third address has http again at the start of its host name, and that one
// must stay.
TEST(ApiClientAddressTest, RealtimeAddressReplacesOnlyALeadingHttp) {
    EXPECT_EQ(ApiClient(QStringLiteral("https://api.example.net")).wsUrl(), "wss://api.example.net/api/ws");
    EXPECT_EQ(ApiClient(QStringLiteral("http://127.0.0.1:8787")).wsUrl(), "ws://127.0.0.1:8787/api/ws");
    EXPECT_EQ(ApiClient(QStringLiteral("https://http.example.net")).wsUrl(), "wss://http.example.net/api/ws");
}

} // namespace
