#pragma once

// Signed-in users of an in-process loopback service, each with a REST client
// and a realtime channel that records every event it hears.
#include "api/api_client.h"
#include "api/realtime.h"
#include "fake_clock.h"
#include "loopback_service.h"
#include "realtime_hub.h"
#include "run_task.h"
#include "state/data_usage.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

struct Listener {
    Listener(LoopbackService &service, FakeClock &clock, DataUsage &usage, const QString &name)
        : userId(service.createUser(name)), client(service.baseUrl()) {
        client.token = service.createToken(userId);
        channel = std::make_unique<Realtime>(
            client.wsUrl(), *client.token,
            [this](const QString &type, const Json &data) { events.emplace_back(type, data); }, [](bool) {}, [] {},
            clock, usage);
        channel->connect();
    }

    std::vector<Json> eventsOf(const QString &type) const {
        std::vector<Json> found;
        for (const auto &[eventType, data] : events)
            if (eventType == type)
                found.push_back(data);
        return found;
    }

    qint64 userId;
    ApiClient client;
    std::unique_ptr<Realtime> channel;
    std::vector<std::pair<QString, Json>> events;
};

class ListenersTest : public ::testing::Test {
protected:
    ListenersTest() { EXPECT_TRUE(service.listen()); }

    ~ListenersTest() override {
        _listeners.clear();
        // The service lets go of its sockets once it saw them close.
        EXPECT_TRUE(waitUntil([this] { return service.realtime().openConnections() == 0; }));
    }

    Listener &listener(const QString &name) {
        auto &added = *_listeners.emplace_back(std::make_unique<Listener>(service, clock, usage, name));
        EXPECT_TRUE(waitUntil([&] { return !added.eventsOf(QStringLiteral("ready")).empty(); }));
        return added;
    }

    // Waits until everything pushed to the listener so far has arrived.
    void settle(Listener &listener) {
        service.realtime().push(listener.userId, QStringLiteral("marker"));
        const auto markers = listener.eventsOf(QStringLiteral("marker")).size();
        EXPECT_TRUE(waitUntil([&] { return listener.eventsOf(QStringLiteral("marker")).size() > markers; }));
    }

    LoopbackService service;
    FakeClock clock;
    DataUsage usage{clock};

private:
    std::vector<std::unique_ptr<Listener>> _listeners;
};
