#pragma once

#include "service_http.h"

#include <QDateTime>
#include <QString>

#include <map>
#include <optional>
#include <set>
#include <vector>

class LoopbackService;

// Who knows whom on the service: contacts, contact requests, blocks, the
// e-mail invitations accounts sent, and contact links. Every record belongs
// to the accounts it names; the routes show each account only its own.
class PeopleStore {
public:
    struct Request {
        qint64 id = 0;
        qint64 from = 0;
        qint64 to = 0;
        QString status = QStringLiteral("pending");
        QDateTime lastSentAt;
        bool archived = false;
    };
    struct Invitation {
        qint64 id = 0;
        qint64 inviterId = 0;
        QString email;
        QString status = QStringLiteral("pending");
        QString code;
        QDateTime createdAt;
        bool archived = false;
        qint64 resendsLeft = 1;
    };

    explicit PeopleStore(LoopbackService &service) : _service(service) {}

    bool areContacts(qint64 a, qint64 b) const { return _contacts.contains(pair(a, b)); }
    void connect(qint64 a, qint64 b) { _contacts.insert(pair(a, b)); }
    void disconnect(qint64 a, qint64 b) { _contacts.erase(pair(a, b)); }
    std::vector<qint64> contactsOf(qint64 userId) const;

    bool blocks(qint64 blocker, qint64 blocked) const { return _blocks.contains({blocker, blocked}); }
    void block(qint64 blocker, qint64 blocked) { _blocks.insert({blocker, blocked}); }
    void unblock(qint64 blocker, qint64 blocked) { _blocks.erase({blocker, blocked}); }
    std::vector<qint64> blockedBy(qint64 blocker) const;
    std::vector<qint64> blockersOf(qint64 blocked) const;

    // A new pending request, or the pending one between the two that exists.
    Request &request(qint64 from, qint64 to);
    Request *findRequest(qint64 id);
    std::optional<Request> pendingBetween(qint64 a, qint64 b) const;
    void dropRequestsBetween(qint64 a, qint64 b);
    const std::vector<Request> &requests() const { return _requests; }

    std::vector<Invitation> invitations;
    qint64 nextInvitationId = 1;

    // Contact links: token -> owner.
    std::map<QString, qint64> links;
    std::optional<QString> linkOf(qint64 userId) const;

    // Another user as the caller may see them.
    Json userJson(qint64 userId, qint64 viewerId) const;
    Json requestJson(const Request &request, qint64 viewerId) const;
    Json invitationJson(const Invitation &invitation) const;
    // The caller's contacts, requests and blocks as a sync page gives them.
    Json syncFields(qint64 userId) const;

    // The data as the data folder keeps it across restarts, and back.
    Json snapshot() const;
    void restore(const Json &data);

private:
    static std::pair<qint64, qint64> pair(qint64 a, qint64 b) { return {std::min(a, b), std::max(a, b)}; }

    LoopbackService &_service;
    std::set<std::pair<qint64, qint64>> _contacts;
    std::set<std::pair<qint64, qint64>> _blocks;  // (blocker, blocked)
    std::vector<Request> _requests;
    qint64 _nextRequestId = 1;
};
