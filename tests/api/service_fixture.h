#pragma once

#include "loopback_service.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

// A loopback service on a free port of 127.0.0.1 with one user and a token.
class ServiceTest : public ::testing::Test {
protected:
    ServiceTest() {
        EXPECT_TRUE(service.listen());
        userId = service.createUser(QStringLiteral("alice"));
        token = service.createToken(userId);
    }

    LoopbackService service;
    qint64 userId = 0;
    QString token;
};
