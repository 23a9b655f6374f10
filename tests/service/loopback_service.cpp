/*
 * Accepts HTTP and WebSocket connections on one loopback port and answers requests from a table of
 * routes that the constructor fills. An HttpConnection passes each ordinary request to dispatch,
 * which finds the user, logs the request, looks for an injected fault, runs the matching route and
 * then reports a possible change. A WebSocket upgrade skips dispatch: its socket moves to the
 * WebSocket server and comes back through acceptWebSocket. Routes, faults, tokens and the log are
 * plain members without locking, so everything is meant to run on the service's own thread.
 */
#include "loopback_service.h"

#include "account_store.h"
#include "attachment_routes.h"
#include "call_routes.h"
#include "conversation_routes.h"
#include "crypto/secure_random.h"
#include "e2ee_device_routes.h"
#include "e2ee_routes.h"
#include "group_call_routes.h"
#include "http_connection.h"
#include "people_store.h"
#include "realtime_hub.h"
#include "sync_routes.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

#include <stdexcept>

namespace {

const QString realtimePath = QStringLiteral("/api/ws");

// The leading slash gives an empty first segment: "/api/ws" becomes "", "api", "ws". A trailing
// slash adds an empty last one, so "/api/ws/" has four segments and doesn't match the three of
// "/api/ws".
QStringList segmentsOf(const QString &path) { return path.split(QLatin1Char('/')); }

// The parameters of a path that matches the pattern's segments, or none.
std::optional<std::map<QString, QString>> match(const QStringList &pattern, const QString &path) {
    const auto segments = segmentsOf(path);
    if (segments.size() != pattern.size())
        return std::nullopt;
    std::map<QString, QString> params;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const auto &expected = pattern[i];
        if (expected.startsWith(QLatin1Char('{')) && expected.endsWith(QLatin1Char('}'))) {
            // A placeholder needs some text: "/api/conversations//lock" doesn't match
            // "/api/conversations/{id}/lock".
            if (segments[i].isEmpty())
                return std::nullopt;
            // Drops the two braces: "{id}" has four characters, so mid(1, 2) gives the parameter
            // name "id".
            params[expected.mid(1, expected.size() - 2)] = segments[i];
        } else if (expected != segments[i]) {
            return std::nullopt;
        }
    }
    // A pattern without placeholders yields an empty map here, which still counts as a match.
    // Callers must test the optional, not the map's size.
    return params;
}

bool isApiPath(const QString &path) { return path.startsWith(QStringLiteral("/api/")); }

} // namespace

// Members are initialized in the order the header declares them, not the order written here. The
// attachment store takes *_conversations, so the conversation store must stay declared before it.
LoopbackService::LoopbackService(QObject *parent)
    : QObject(parent), _server(std::make_unique<QTcpServer>()),
      _webSockets(std::make_unique<QWebSocketServer>(QStringLiteral("velmora-loopback"),
                                                     QWebSocketServer::NonSecureMode)),
      _conversations(std::make_unique<ConversationStore>(*this)), _e2eeKeys(std::make_unique<E2EEDirectory>()),
      _e2eeAccounts(std::make_unique<E2EEAccountStore>()),
      _attachments(std::make_unique<AttachmentStore>(*_conversations)),
      _calls(std::make_unique<CallStore>(*this)), _accounts(std::make_unique<AccountStore>(*this)),
      _people(std::make_unique<PeopleStore>(*this)), _groupCalls(std::make_unique<GroupCallStore>(*this)) {
    connect(_server.get(), &QTcpServer::newConnection, this, &LoopbackService::acceptConnections);
    connect(_webSockets.get(), &QWebSocketServer::newConnection, this, &LoopbackService::acceptWebSocket);
    addAccountRoutes(*this);
    addPasskeyRoutes(*this);
    // The hub is made in the body, so realtime() has nothing to return before this line. Whatever
    // uses it during construction must come later.
    _realtime = std::make_unique<RealtimeHub>(*this);
    addConversationRoutes(*this);
    addSyncRoutes(*this);
    addE2EERoutes(*this);
    addE2EEDeviceRoutes(*this);
    addAttachmentRoutes(*this, *_attachments);
    addAppUpdateRoutes(*this);
    addMessageRoutes(*this);
    addCallRoutes(*this);
    addLockRoutes(*this);
    addReportRoutes(*this);
    addAuthRoutes(*this);
    addContactRoutes(*this);
    addGroupRoutes(*this);
    addGroupCallRoutes(*this);
}

// Defined here, where the stores are complete types, since the header only forward-declares them.
// The members go first, the WebSocket server included; the connections and sockets parented to the
// service are deleted afterwards by the QObject base.
LoopbackService::~LoopbackService() = default;

bool LoopbackService::listen(quint16 port) { return _server->listen(QHostAddress::LocalHost, port); }

// Gives 0 until listen has succeeded, so baseUrl is useful only after that.
quint16 LoopbackService::port() const { return _server->serverPort(); }

QString LoopbackService::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

// Patterns are compared literally, placeholder names included: "/x/{id}" and "/x/{name}" are two
// routes. A replacement keeps its predecessor's place in the list, which matters because
// answerRoute takes the first match.
void LoopbackService::route(const QByteArray &method, const QString &pattern, Handler handler, Access access) {
    Route added{method, segmentsOf(pattern), std::move(handler), access};
    const auto same = std::find_if(_routes.begin(), _routes.end(), [&added](const Route &route) {
        return route.method == added.method && route.segments == added.segments;
    });
    if (same != _routes.end())
        *same = std::move(added);
    else
        _routes.push_back(std::move(added));
}

qint64 LoopbackService::createUser(const QString &username) {
    const auto id = _nextUserId++;
    Json record = Json::object();
    record["id"] = id;
    record["email"] = toStdString(username) + "@velmora.test";
    record["username"] = toStdString(username);
    record["display_name"] = toStdString(username);
    record["status"] = "";
    record["avatar_version"] = 0;
    record["role"] = "user";
    // Five invitations a week, as the add-by-e-mail route counts them.
    record["invite_quota"] = 5;
    record["invites_used"] = 0;
    record["locale"] = "fr";
    _users.emplace(id, std::move(record));
    return id;
}

// The reference stays valid while other users are added, since a map doesn't move its entries.
Json &LoopbackService::user(qint64 id) {
    const auto found = _users.find(id);
    if (found == _users.end())
        throw std::out_of_range("loopback service: no user " + std::to_string(id));
    return found->second;
}

QString LoopbackService::createToken(qint64 userId) {
    // Called only for its exception: an unknown id throws here, before a token is stored for it.
    user(userId);
    // 24 random bytes make a token of 48 hex digits.
    const auto token = QString::fromLatin1(secureRandomBytes(24).toHex());
    _tokens[token] = userId;
    return token;
}

void LoopbackService::revokeToken(const QString &token) {
    // The token is erased before the hub is told, so userIdForToken already finds nothing while
    // the hub deals with the connections.
    _tokens.erase(token);
    _realtime->rejectToken(token);
}

std::optional<qint64> LoopbackService::userIdForToken(const QString &token) const {
    const auto found = _tokens.find(token);
    return found == _tokens.end() ? std::nullopt : std::optional<qint64>(found->second);
}

// Faults wait in the order they were added. Two failNext calls for the same request therefore take
// effect one after the other, the first one first.
void LoopbackService::injectFault(Fault fault) { _faults.push_back(std::move(fault)); }

void LoopbackService::failNext(const QByteArray &method, const QString &path, ServiceResponse response, int times) {
    injectFault(Fault{.method = method, .path = path, .response = std::move(response), .times = times});
}

void LoopbackService::delayNext(const QByteArray &method, const QString &path, std::chrono::milliseconds delay,
                                int times) {
    injectFault(Fault{.method = method, .path = path, .delay = delay, .times = times});
}

// Without a response of its own, this fault still lets the route run. The data changes as usual
// and only the answer is lost.
void LoopbackService::dropNext(const QByteArray &method, const QString &path, int times) {
    injectFault(Fault{.method = method, .path = path, .drop = true, .times = times});
}

void LoopbackService::clearFaults() { _faults.clear(); }

std::vector<ServiceRequest> LoopbackService::requestsTo(const QString &path) const {
    std::vector<ServiceRequest> found;
    std::copy_if(_requests.begin(), _requests.end(), std::back_inserter(found),
                 [&path](const ServiceRequest &request) { return request.path == path; });
    return found;
}

void LoopbackService::setRealtimeHandler(std::function<void(QWebSocket *)> handler) {
    _realtimeHandler = std::move(handler);
}

void LoopbackService::acceptConnections() {
    // One newConnection signal may stand for several waiting sockets, so the queue is emptied each
    // time.
    while (auto *socket = _server->nextPendingConnection()) {
        new HttpConnection(
            socket, [this](ServiceRequest &request) { return dispatch(request); },
            [this](const ServiceRequest &request) {
                // The header's value is compared without regard to case, the path exactly. A
                // request that fails one of the tests goes on to dispatch as ordinary HTTP.
                const bool upgrade = request.method == "GET" && request.path == realtimePath &&
                                     request.header("Upgrade").value_or("").toLower() == "websocket";
                if (upgrade)
                    _requests.push_back(request);
                return upgrade;
            },
            [this](QTcpSocket *handshake) {
                // The service keeps owning the socket: the WebSocket server
                // lets go of one whose handshake is unfinished, and of one
                // still open, when it goes before the socket closed.
                handshake->setParent(this);
                _webSockets->handleConnection(handshake);
                // The handshake is already waiting in the socket: announce it.
                Q_EMIT handshake->readyRead();
            },
            this);
    }
}

void LoopbackService::acceptWebSocket() {
    while (auto *socket = _webSockets->nextPendingConnection()) {
        // Takes the socket over from the WebSocket server, then has it deleted once it
        // disconnects. deleteLater waits for the event loop, so other slots of the same signal can
        // still use the socket.
        socket->setParent(this);
        connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
        if (_realtimeHandler)
            _realtimeHandler(socket);
    }
}

ServiceResponse LoopbackService::dispatch(ServiceRequest &request) {
    // The user is set before the request is logged, so the log shows who called. The path
    // parameters are missing from the logged copy, as answerRoute fills them in afterwards.
    request.userId = authenticate(request);
    _requests.push_back(request);

    const auto fault = findFault(request);
    if (!fault) {
        auto response = answerRoute(request);
        noteChange(request);
        return response;
    }
    // By index: a route handler may inject further faults.
    auto response = _faults[*fault].response ? *_faults[*fault].response : answerRoute(request);
    // Taken only after the route has run: a fault added by the handler could make the vector
    // reallocate and leave an earlier reference dangling.
    auto &applied = _faults[*fault];
    response.delay += applied.delay;
    response.drop = response.drop || applied.drop;
    // With times 2 the first match leaves 1 and the second removes the fault. A negative count is
    // never lowered, so that fault stays until clearFaults.
    if (applied.times > 0 && --applied.times == 0)
        _faults.erase(_faults.begin() + static_cast<std::ptrdiff_t>(*fault));
    noteChange(request);
    return response;
}

// Runs after the handler, so the callback sees the new data. The status isn't considered: a
// refused POST or one answered by a fault is reported too.
void LoopbackService::noteChange(const ServiceRequest &request) {
    if (_changed && request.method != "GET" && request.method != "HEAD")
        _changed();
}

ServiceResponse LoopbackService::answerRoute(ServiceRequest &request) {
    const Route *found = nullptr;
    // Remembers that the path matched under another method, which turns the final 404 into a 405.
    bool pathKnown = false;
    for (const auto &route : _routes) {
        if (auto params = match(route.segments, request.path)) {
            pathKnown = true;
            if (route.method == request.method) {
                found = &route;
                request.params = std::move(*params);
                break;
            }
        }
    }
    // An unknown route isn't open, so without a token a missing /api/ path answers 401; only a
    // caller with a valid token learns that it is 404 or 405.
    const bool open = found && found->access == Access::open;
    if (isApiPath(request.path) && !open && !request.userId)
        return ServiceResponse::error(401, QStringLiteral("unauthorized"));
    if (!found)
        return pathKnown ? ServiceResponse::error(405, QStringLiteral("method_not_allowed"), QStringLiteral("method not allowed"))
                         : ServiceResponse::error(404, QStringLiteral("not_found"), QStringLiteral("not found"));
    return found->handler(request);
}

// A fault's path is a pattern like a route's, so "{id}" covers any one non-empty segment. The
// oldest matching fault wins, and the others wait.
std::optional<std::size_t> LoopbackService::findFault(const ServiceRequest &request) const {
    for (std::size_t index = 0; index < _faults.size(); ++index) {
        const auto &fault = _faults[index];
        if ((fault.method.isEmpty() || fault.method == request.method) && match(segmentsOf(fault.path), request.path))
            return index;
    }
    return std::nullopt;
}

std::optional<qint64> LoopbackService::authenticate(const ServiceRequest &request) const {
    const auto authorization = request.header("Authorization");
    if (!authorization || !authorization->startsWith("Bearer "))
        return std::nullopt;
    // Skips the seven characters of "Bearer ". A missing header, another scheme and an unknown
    // token all give no user; refusing is left to answerRoute, which lets open routes through.
    return userIdForToken(QString::fromUtf8(authorization->mid(7)));
}
