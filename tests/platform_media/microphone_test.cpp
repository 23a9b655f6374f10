/*
 * Checks how the answers of a host-side channel handler turn into results or exceptions of the
 * microphone and camera queries. The fixture puts one handler on a Messenger; it records the
 * method name of each call and replies from `answer` and `fail`, which a test sets before it runs
 * a query. The tests compare the outcome first and the recorded names last.
 */
#include "platform/call_device_errors.h"
#include "platform/microphone.h"

#include "engine/messenger.h"

#include "run_task.h"

#include <gtest/gtest.h>

namespace {

using velmora::engine::MethodCall;
using velmora::engine::Messenger;
using velmora::engine::Reply;
using velmora::engine::Side;
using velmora::engine::Value;
using velmora::engine::ValueMap;

enum class Outcome { none, id, missing, denied, cameraDenied };

class MicrophoneTest : public ::testing::Test {
protected:
    void SetUp() override {
        _messenger.setHandler(Side::host, Microphone::channel, [this](const MethodCall &call, Reply reply) {
            methods.append(call.method);
            if (fail)
                reply.error(QStringLiteral("com_failed"), QStringLiteral("no enumerator"));
            else
                reply.success(answer);
        });
    }

    Messenger _messenger;
    Value answer;
    // While true, the handler replies with a channel error and `answer` is ignored.
    bool fail = false;
    QStringList methods;
};

TEST_F(MicrophoneTest, DefaultIdReadsTheStatus) {
    struct Case {
        const char *name;
        Value answer;
        bool fail;
        Outcome outcome;
    };
    const Case cases[] = {
        {"ok with an id", Value(ValueMap{{"status", "ok"}, {"id", "{0.0.1.00000000}.{mic}"}}), false, Outcome::id},
        {"ok without an id", Value(ValueMap{{"status", "ok"}}), false, Outcome::none},
        {"no device", Value(ValueMap{{"status", "none"}}), false, Outcome::missing},
        {"denied", Value(ValueMap{{"status", "denied"}}), false, Outcome::denied},
        {"null", Value(), false, Outcome::none},
        {"channel error", Value(), true, Outcome::none},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        answer = c.answer;
        fail = c.fail;
        switch (c.outcome) {
        case Outcome::id:
            EXPECT_EQ(runTask(Microphone::defaultId(&_messenger)), QStringLiteral("{0.0.1.00000000}.{mic}"));
            break;
        // An ok status without an id, a null reply and a channel error all give an empty result
        // without an exception, so a caller cannot tell them apart.
        case Outcome::none:
            EXPECT_FALSE(runTask(Microphone::defaultId(&_messenger)));
            break;
        case Outcome::missing:
            EXPECT_THROW(runTask(Microphone::defaultId(&_messenger)), CallMicMissing);
            break;
        default:
            EXPECT_THROW(runTask(Microphone::defaultId(&_messenger)), CallMicDenied);
        }
    }
    // The list is not cleared between rows, so six rows must leave six entries; a query that asked
    // twice, or not at all, shows up here.
    EXPECT_EQ(methods, QStringList(6, QStringLiteral("default")));
    // This messenger has no host handler, and the query still ends with an empty result instead of
    // throwing.
    Messenger unserved;
    EXPECT_FALSE(runTask(Microphone::defaultId(&unserved)));
}

TEST_F(MicrophoneTest, CheckCameraRaisesOnlyWhenDenied) {
    answer = Value(ValueMap{{"status", "denied"}});
    EXPECT_THROW(runTask(Microphone::checkCamera(&_messenger)), CallCameraDenied);
    for (const Value &other : {Value(ValueMap{{"status", "ok"}}), Value()}) {
        answer = other;
        EXPECT_NO_THROW(runTask(Microphone::checkCamera(&_messenger)));
    }
    fail = true;
    EXPECT_NO_THROW(runTask(Microphone::checkCamera(&_messenger)));
    // One denied, two other and one failing call make four.
    EXPECT_EQ(methods, QStringList(4, QStringLiteral("camera")));
}

} // namespace
