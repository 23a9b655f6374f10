/*
 * Checks calls between the app and host sides of a named channel, from the call through the
 * handler to the answer. A MethodChannel binds one side to a Messenger, and a call made on it is
 * served by the handler set on the opposite side. The handler gets a Reply, which may be used at
 * once, kept for later or dropped, and the caller receives one MethodResponse: success, error or
 * not implemented. Both handler and answer are delivered by the event loop, so the tests must run
 * it, through runTask or waitUntil, before they see a result.
 */
#include "engine/messenger.h"

#include "run_task.h"

#include <QThread>

#include <gtest/gtest.h>

#include <thread>

using namespace velmora::engine;

namespace {

const auto channelName = QStringLiteral("test/channel");

// Makes the call on a short-lived app channel and runs the event loop until the response is in.
// The channel stays alive until then because runTask returns before it goes out of scope.
MethodResponse callFromApp(Messenger &messenger, const QString &method, Value arguments = {}) {
    MethodChannel channel(messenger, Side::app, channelName);
    return runTask(channel.call(method, std::move(arguments)));
}

// One member for each kind of value, chosen to expose lossy copying: 2^40 does not fit in 32 bits,
// the text is not ASCII, and the bytes carry an explicit length of 2 because the leading zero
// would otherwise end them.
Value everyKind() {
    return ValueMap{
        {QStringLiteral("null"), nullptr},
        {QStringLiteral("bool"), true},
        {QStringLiteral("int32"), qint32(-7)},
        {QStringLiteral("int64"), qint64(1) << 40},
        {QStringLiteral("double"), 0.5},
        {QStringLiteral("text"), QStringLiteral("Grüße ✓")},
        {QStringLiteral("bytes"), QByteArray("\x00\xff", 2)},
        {QStringLiteral("list"), ValueList{qint32(1), QStringLiteral("two")}},
    };
}

TEST(Messenger, EachKindOfReplyReachesTheCaller) {
    Messenger messenger;
    MethodChannel host(messenger, Side::host, channelName);
    // The "throw" and "drop" branches never use their Reply. It is destroyed unanswered, by stack
    // unwinding in one case and by the plain return in the other.
    host.setHandler([](const MethodCall &call, Reply reply) {
        if (call.method == QLatin1String("echo"))
            reply.success(call.arguments);
        else if (call.method == QLatin1String("fail"))
            reply.error(QStringLiteral("bad_args"), QStringLiteral("path"), qint32(3));
        else if (call.method == QLatin1String("throw"))
            throw std::runtime_error("broken handler");
        else if (call.method == QLatin1String("drop"))
            return;
        else
            reply.notImplemented();
    });

    const auto echoed = callFromApp(messenger, QStringLiteral("echo"), everyKind());
    // Stops the test on another kind, since the value read next belongs to a success.
    ASSERT_EQ(echoed.kind(), MethodResponse::Kind::success);
    EXPECT_EQ(echoed.value(), everyKind());
    // The two integer widths stay apart.
    EXPECT_TRUE(echoed.value().member(QStringLiteral("int32"))->holds<qint32>());
    EXPECT_TRUE(echoed.value().member(QStringLiteral("int64"))->holds<qint64>());

    const auto failed = callFromApp(messenger, QStringLiteral("fail"));
    ASSERT_EQ(failed.kind(), MethodResponse::Kind::error);
    EXPECT_EQ(failed.error(), (MethodError{QStringLiteral("bad_args"), QStringLiteral("path"), qint32(3)}));

    EXPECT_EQ(callFromApp(messenger, QStringLiteral("other")).kind(), MethodResponse::Kind::notImplemented);

    // A handler that throws or forgets to answer never leaves the caller waiting.
    for (const auto *method : {"throw", "drop"}) {
        const auto response = callFromApp(messenger, QString::fromLatin1(method));
        ASSERT_EQ(response.kind(), MethodResponse::Kind::error) << method;
        // Both cases end in the same error code, so a caller cannot tell a handler that threw from
        // one that forgot to answer.
        EXPECT_EQ(response.error().code, QStringLiteral("no_reply")) << method;
    }
}

TEST(Messenger, NobodyServingTheChannelIsNotImplemented) {
    Messenger messenger;
    // No channel object exists on the host side yet, and the call is still answered instead of
    // left pending.
    EXPECT_EQ(callFromApp(messenger, QStringLiteral("read")).kind(), MethodResponse::Kind::notImplemented);

    // A channel stops being served when its object goes.
    {
        MethodChannel host(messenger, Side::host, channelName);
        host.setHandler([](const MethodCall &, Reply reply) { reply.success(true); });
        EXPECT_EQ(callFromApp(messenger, QStringLiteral("read")).kind(), MethodResponse::Kind::success);
    }
    EXPECT_EQ(callFromApp(messenger, QStringLiteral("read")).kind(), MethodResponse::Kind::notImplemented);
}

TEST(Messenger, ACallReachesTheOtherSideOnly) {
    Messenger messenger;
    // Both sides serve the same channel name, so the side alone decides which handler runs: a call
    // from the app gets "host" back, and one from the host gets "app".
    MethodChannel hostSide(messenger, Side::host, channelName);
    MethodChannel appSide(messenger, Side::app, channelName);
    hostSide.setHandler([](const MethodCall &, Reply reply) { reply.success(QStringLiteral("host")); });
    appSide.setHandler([](const MethodCall &, Reply reply) { reply.success(QStringLiteral("app")); });

    EXPECT_EQ(runTask(appSide.call(QStringLiteral("who"))).value(), Value(QStringLiteral("host")));
    EXPECT_EQ(runTask(hostSide.call(QStringLiteral("who"))).value(), Value(QStringLiteral("app")));
}

TEST(Messenger, HandlersAndAnswersRunOnTheEventLoop) {
    Messenger messenger;
    MethodChannel host(messenger, Side::host, channelName);
    std::optional<Reply> kept;
    bool handled = false;
    host.setHandler([&](const MethodCall &, Reply reply) {
        handled = true;
        // Moving the reply out keeps it alive after the handler returns. Left in the parameter, it
        // would be destroyed there and answer "no_reply".
        kept.emplace(std::move(reply));
    });
    MethodChannel app(messenger, Side::app, channelName);
    std::optional<MethodResponse> response;
    QThread *answeredOn = nullptr;
    app.invoke(QStringLiteral("later"), {}, [&](MethodResponse answer) {
        response = std::move(answer);
        answeredOn = QThread::currentThread();
    });
    // The event loop has not run since invoke, so the handler must not have run either.
    EXPECT_FALSE(handled) << "a handler never runs inside the call";
    ASSERT_TRUE(waitUntil([&] { return handled; }));

    // Answered later from a worker thread, the answer arrives on the loop's thread.
    std::thread worker([&] { kept->success(qint32(42)); });
    worker.join();
    // The worker has already answered and been joined, yet nothing has arrived: the answer is
    // queued for this thread's loop and not delivered on the worker.
    EXPECT_FALSE(response);
    ASSERT_TRUE(waitUntil([&] { return response.has_value(); }));
    EXPECT_EQ(response->value(), Value(qint32(42)));
    EXPECT_EQ(answeredOn, QThread::currentThread());
}

TEST(Messenger, OnlyTheFirstAnswerCounts) {
    Messenger messenger;
    MethodChannel host(messenger, Side::host, channelName);
    // The second answer contradicts the first on purpose. If it got through, the callback would
    // count it and see the wrong kind.
    host.setHandler([](const MethodCall &, Reply reply) {
        reply.success(qint32(1));
        reply.error(QStringLiteral("late"));
    });
    MethodChannel app(messenger, Side::app, channelName);
    int answers = 0;
    app.invoke(QStringLiteral("twice"), {}, [&](const MethodResponse &response) {
        ++answers;
        EXPECT_EQ(response.kind(), MethodResponse::Kind::success);
    });
    // Meant to run out its 200 ms, which gives a second answer time to arrive. It would end early
    // only if one did, so its result is not looked at.
    waitUntil([&] { return answers > 1; }, std::chrono::milliseconds(200));
    EXPECT_EQ(answers, 1);
}

TEST(Value, MembersOfAMapOnly) {
    const Value map = everyKind();
    EXPECT_EQ(*map.member(QStringLiteral("text"))->as<QString>(), QStringLiteral("Grüße ✓"));
    // A missing key gives a null pointer, and so does asking a value that is not a map, so callers
    // must check before they dereference.
    EXPECT_EQ(map.member(QStringLiteral("absent")), nullptr);
    EXPECT_EQ(Value(QStringLiteral("text")).member(QStringLiteral("text")), nullptr);
    EXPECT_TRUE(Value().isNull());
    // Equality covers the type as well as the number: 1 in 32 bits differs from 1 in 64 bits.
    EXPECT_NE(Value(qint32(1)), Value(qint64(1)));
}

} // namespace
