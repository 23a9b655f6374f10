#pragma once

#include "state_fixture.h"
#include "sync_routes.h"

#include <deque>

// A state signed in with the fixture's account, its realtime connection ready
// and the first sync done; the sync route can then answer scripted pages.
class SignedInTest : public StateTest {
protected:
    // The state goes while the scripted route and the counters still exist.
    ~SignedInTest() override {
        if (state)
            runTask(state->dispose());
        state.reset();
        addSyncRoutes(service);
    }

    void signIn() {
        signInSettled();
        ASSERT_TRUE(state->loggedIn());
        QObject::connect(state.get(), &AppState::changed, [this] { ++notified; });
    }

    // An event as the realtime connection hands it over: a malformed one
    // stops where it fails and goes no further.
    void deliver(const QString &type, const Json &data) {
        try {
            state->_onEvent(type, data);
        } catch (const std::exception &) {
        }
    }

    // GET /api/sync answers these pages in turn, then fails with 500.
    void script(std::deque<Json> pages) {
        scripted = std::move(pages);
        service.route("GET", QStringLiteral("/api/sync"), [this](const ServiceRequest &request) {
            sinceAsked.append(request.queryValue(QStringLiteral("since")));
            if (scripted.empty())
                return ServiceResponse::json(500, Json{{"error", "internal"}});
            Json next = std::move(scripted.front());
            scripted.pop_front();
            return ServiceResponse::json(200, next);
        });
    }

    // A sync page holding only what every page must hold.
    static Json page(qint64 cursor, bool more = false) {
        return Json{{"conversations", Json::array()},
                    {"messages", Json::array()},
                    {"contacts", Json::array()},
                    {"contact_requests", Json::object()},
                    {"cursor", cursor},
                    {"has_more", more}};
    }

    Json messageJson(qint64 id, qint64 conversationId, const char *text, qint64 seq = 0) const {
        return Json{{"id", id},
                    {"conversation_id", conversationId},
                    {"sender_id", userId + 1},
                    {"kind", "text"},
                    {"text", text},
                    {"created_at", "2026-03-01T08:00:00.000Z"},
                    {"seq", seq ? seq : id}};
    }

    QList<qint64> idsIn(qint64 conversationId) const {
        QList<qint64> ids;
        for (const Message &m : state->messages(conversationId))
            ids.append(m.id);
        return ids;
    }

    std::deque<Json> scripted;
    QStringList sinceAsked;
    int notified = 0;
};
