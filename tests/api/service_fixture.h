#pragma once

#include "conversation_routes.h"
#include "loopback_service.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

// A loopback service on a free port of 127.0.0.1 with one user, a token, and
// a conversation of that user (the service's first, id 1).
class ServiceTest : public ::testing::Test {
protected:
    ServiceTest() {
        EXPECT_TRUE(service.listen());
        userId = service.createUser(QStringLiteral("alice"));
        token = service.createToken(userId);
        conversationId = service.conversations().create(QStringLiteral("group"), {userId});
    }

    LoopbackService service;
    qint64 userId = 0;
    QString token;
    qint64 conversationId = 0;
};
