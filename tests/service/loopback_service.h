#pragma once

#include "mailbox.h"
#include "service_http.h"

#include <QHostAddress>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class AccountStore;
class AttachmentStore;
class CallStore;
class PeopleStore;
class GroupCallStore;
class ConversationStore;
class E2EEAccountStore;
class E2EEDirectory;
class QTcpServer;
class QTcpSocket;
class QWebSocket;
class QWebSocketServer;
class RealtimeHub;

// The service the client talks to in tests and local runs, on 127.0.0.1 only:
// HTTP and the realtime WebSocket ("/api/ws") on one port, bearer tokens
// checked on every /api/ path, data in memory, mails in a mailbox, injectable
// faults, and a log of every request. Endpoint groups register their routes in their own files.
class LoopbackService final : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<ServiceResponse(const ServiceRequest &)>;
    // Who may call a route under /api/: holders of a valid token, or anyone.
    // Paths outside /api/ are always open.
    enum class Access { token, open };

    // A change to the next answers of requests that match a method (empty:
    // any) and a route pattern: another answer, a delay, or a dropped connection.
    struct Fault {
        QByteArray method;
        QString path;
        // The answer to give instead of the route's; none: the route answers.
        std::optional<ServiceResponse> response;
        std::chrono::milliseconds delay{0};
        bool drop = false;
        // How many matching requests it changes; negative: all of them.
        int times = 1;
    };

    explicit LoopbackService(QObject *parent = nullptr);
    ~LoopbackService() override;

    // Listens on 127.0.0.1 (port 0: any free port); false when that fails.
    bool listen(quint16 port = 0);
    quint16 port() const;
    // "http://127.0.0.1:<port>".
    QString baseUrl() const;

    // Routes: method and a path pattern whose "{name}" segments match any one
    // segment and come to the handler as parameters. A route of the same
    // method and pattern as an earlier one replaces it.
    void route(const QByteArray &method, const QString &pattern, Handler handler, Access access = Access::token);

    // Users and tokens.
    qint64 createUser(const QString &username);
    // The account record of a user, as GET /api/me answers it; editable.
    Json &user(qint64 id);
    const std::map<qint64, Json> &users() const { return _users; }
    QString createToken(qint64 userId);
    // The token stops working; its realtime connections are closed with 4001.
    void revokeToken(const QString &token);
    // The user a token belongs to, or none when it is not valid.
    std::optional<qint64> userIdForToken(const QString &token) const;

    // The accounts and their tokens as the data folder keeps them, and back.
    Json snapshot() const;
    void restore(const Json &data);

    // The conversations with their members, key epochs and messages.
    ConversationStore &conversations() { return *_conversations; }
    // The end-to-end keys that accounts published.
    E2EEDirectory &e2eeKeys() { return *_e2eeKeys; }
    // The accounts' devices, sessions, bundles, backups and verification marks.
    E2EEAccountStore &e2eeAccounts() { return *_e2eeAccounts; }

    // Faults.
    void injectFault(Fault fault);
    void failNext(const QByteArray &method, const QString &path, ServiceResponse response, int times = 1);
    void delayNext(const QByteArray &method, const QString &path, std::chrono::milliseconds delay, int times = 1);
    // Closes the connection after reading the request, without answering.
    // Qt's HTTP layer sends a request without a body again when its
    // connection closes before any answer: to make a client see that drop,
    // drop every attempt (times -1).
    void dropNext(const QByteArray &method, const QString &path, int times = 1);
    void clearFaults();

    // The request log, oldest first; WebSocket upgrades included.
    const std::vector<ServiceRequest> &requests() const { return _requests; }
    // The logged requests to one exact path.
    std::vector<ServiceRequest> requestsTo(const QString &path) const;
    void clearRequests() { _requests.clear(); }

    // Receives every new realtime WebSocket connection, in place of the
    // realtime hub. The service owns the socket and deletes it once it disconnects.
    void setRealtimeHandler(std::function<void(QWebSocket *)> handler);
    // The realtime side ("auth", "ready", "ping"/"pong", pushed events), which
    // takes the connections unless another handler was set.
    RealtimeHub &realtime() { return *_realtime; }

    // Called after every request that may have changed the data (any method
    // but GET and HEAD), once it is answered.
    void onChange(std::function<void()> changed) { _changed = std::move(changed); }

    // Whether the status document reports the service down (answered 503).
    bool down = false;
    // Parts of the service with an incident (part id -> the detail shown for
    // it): the status document then reads "degraded", and so do those parts.
    std::map<QString, QString> incidents;

    // The stored attachments and avatars, and the switches of their endpoints.
    AttachmentStore &attachments() { return *_attachments; }

    // The one-to-one calls, and who may not call whom.
    CallStore &calls() { return *_calls; }
    // Credentials, sessions, codes sent by e-mail, sign-ups and invitations.
    AccountStore &accounts() { return *_accounts; }
    // Contacts, contact requests, blocks, invitations and contact links.
    PeopleStore &people() { return *_people; }
    // The group calls.
    GroupCallStore &groupCalls() { return *_groupCalls; }

    // Every mail the service sent, oldest first, and where it delivers them.
    Mailbox &mailbox() { return _mailbox; }
    const std::vector<Mailbox::Mail> &mails() const { return _mailbox.mails(); }
    // The newest mail to the address (case aside), or none.
    std::optional<Mailbox::Mail> lastMailTo(const QString &address) const { return _mailbox.lastTo(address); }

private:
    struct Route {
        QByteArray method;
        QStringList segments;
        Handler handler;
        Access access;
    };

    void acceptConnections();
    ServiceResponse dispatch(ServiceRequest &request);
    ServiceResponse answerRoute(ServiceRequest &request);
    void noteChange(const ServiceRequest &request);
    // The first fault that applies to the request.
    std::optional<std::size_t> findFault(const ServiceRequest &request) const;
    std::optional<qint64> authenticate(const ServiceRequest &request) const;
    void acceptWebSocket();

    std::unique_ptr<QTcpServer> _server;
    std::unique_ptr<QWebSocketServer> _webSockets;
    std::function<void(QWebSocket *)> _realtimeHandler;
    std::function<void()> _changed;
    std::vector<Route> _routes;
    std::vector<Fault> _faults;
    std::vector<ServiceRequest> _requests;
    std::map<qint64, Json> _users;
    std::map<QString, qint64> _tokens;
    qint64 _nextUserId = 1;
    std::unique_ptr<RealtimeHub> _realtime;
    std::unique_ptr<ConversationStore> _conversations;
    std::unique_ptr<E2EEDirectory> _e2eeKeys;
    std::unique_ptr<E2EEAccountStore> _e2eeAccounts;
    std::unique_ptr<AttachmentStore> _attachments;
    std::unique_ptr<CallStore> _calls;
    std::unique_ptr<AccountStore> _accounts;
    std::unique_ptr<PeopleStore> _people;
    std::unique_ptr<GroupCallStore> _groupCalls;
    Mailbox _mailbox;
};

// The endpoint groups; each lives in its own file.
void addAccountRoutes(LoopbackService &service);
void addPasskeyRoutes(LoopbackService &service);
void addAppUpdateRoutes(LoopbackService &service);
void addAttachmentRoutes(LoopbackService &service, AttachmentStore &store);
void addConversationRoutes(LoopbackService &service);
void addE2EERoutes(LoopbackService &service);
void addE2EEDeviceRoutes(LoopbackService &service);
void addMessageRoutes(LoopbackService &service);
void addCallRoutes(LoopbackService &service);
void addLockRoutes(LoopbackService &service);
void addReportRoutes(LoopbackService &service);
void addAuthRoutes(LoopbackService &service);
void addContactRoutes(LoopbackService &service);
void addGroupRoutes(LoopbackService &service);
void addGroupCallRoutes(LoopbackService &service);
