// Drags over the main window, with the application's side of the drop
// channel answering "entered" when the test says so.
#include "drop_target.h"

#include "channel_call.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>

using namespace velmora::engine;

namespace {

// One call as the application's side received it, kept in order of arrival.
struct Received {
    QString method;
    Value arguments;
};

// Sends drag events straight to the window and plays the application at the other end of the
// channel. A drag is accepted only after the answer to "entered", so the tests hold that answer
// back and choose when, and with what, to give it.
class DropTargetTest : public ::testing::Test {
protected:
    DropTargetTest() {
        // "entered" is left unanswered and its reply stored; other calls, such as "exited" and
        // "dropped", are answered at once so that they hold nothing up.
        _app.setHandler([this](const MethodCall &call, Reply reply) {
            received.push_back({call.method, call.arguments});
            if (call.method == QLatin1String("entered"))
                pendingEntered.push_back(std::move(reply));
            else
                reply.success();
        });
    }

    // The caller owns the result: drag events merely point to their data and do not delete it. The
    // paths need not exist.
    static QMimeData *files(const QStringList &paths) {
        auto *data = new QMimeData;
        QList<QUrl> urls;
        for (const auto &path : paths)
            urls.append(QUrl::fromLocalFile(path));
        data->setUrls(urls);
        return data;
    }

    // Whether the window took the event, and the action it showed.
    std::pair<bool, Qt::DropAction> enter(const QMimeData *data, Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction) {
        QDragEnterEvent event({10, 10}, actions, data, Qt::LeftButton, Qt::NoModifier);
        // sendEvent returns after the window has handled the event, so the verdict can be read at
        // once, although the application's answer comes later.
        QCoreApplication::sendEvent(&window, &event);
        return {event.isAccepted(), event.dropAction()};
    }
    std::pair<bool, Qt::DropAction> move(const QMimeData *data) {
        QDragMoveEvent event({20, 20}, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &event);
        return {event.isAccepted(), event.dropAction()};
    }
    void leave() {
        QDragLeaveEvent event;
        QCoreApplication::sendEvent(&window, &event);
    }
    std::pair<bool, Qt::DropAction> drop(const QMimeData *data) {
        QDropEvent event(QPointF(20, 20), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &event);
        return {event.isAccepted(), event.dropAction()};
    }
    // Lets queued calls and answers through.
    void settle() {
        // A fixed wait, for checks that something did not arrive: there is no condition to wait
        // for then.
        runEventsFor(std::chrono::milliseconds(50));
    }
    QStringList methods() const {
        QStringList list;
        for (const auto &call : received)
            list.append(call.method);
        return list;
    }

    // Messenger and window come before the target and the application's channel, which refer to
    // them, and so are destroyed after them.
    Messenger messenger;
    QWidget window;
    runner::FileDropTarget target{messenger, window};
    MethodChannel _app{messenger, Side::app, QStringLiteral("brastel.quorin/drop")};
    std::vector<Received> received;
    // In order of the drags since the list was last cleared: index 0 answers the first, index 1
    // the second.
    std::vector<Reply> pendingEntered;
};

// An accepted drag enter that still shows no action, {true, IgnoreAction}, equals neither of these
// two values.
const std::pair<bool, Qt::DropAction> refused{false, Qt::IgnoreAction};
const std::pair<bool, Qt::DropAction> copied{true, Qt::CopyAction};

TEST_F(DropTargetTest, ShowsCopyOnceAcceptedAndDeliversThePathsInOrder) {
    EXPECT_TRUE(window.acceptDrops());
    const QStringList paths{QStringLiteral("/tmp/c.txt"), QStringLiteral("/tmp/a.jpg"),
                            QStringLiteral("/tmp/clé.pdf"), QStringLiteral("/tmp/folder")};
    std::unique_ptr<QMimeData> data(files(paths));
    // Taken, so that the moves come, but the first answer always refuses.
    EXPECT_EQ(enter(data.get()), std::make_pair(true, Qt::IgnoreAction));
    // No answer has come yet, so the move is refused although the enter was taken.
    EXPECT_EQ(move(data.get()), refused);
    ASSERT_TRUE(waitUntil([&] { return pendingEntered.size() == 1; }));
    EXPECT_TRUE(received[0].arguments.isNull());
    pendingEntered[0].success(true);
    // The answer travels back through the event loop; without this the next move would still see
    // the drag as undecided.
    settle();
    EXPECT_EQ(move(data.get()), copied);

    EXPECT_EQ(drop(data.get()), copied);
    // A drop ends the drag first and delivers second, so "exited" stands before "dropped" and
    // three calls are expected.
    ASSERT_TRUE(waitUntil([&] { return received.size() == 3; }));
    EXPECT_EQ(methods(), (QStringList{"entered", "exited", "dropped"}));
    EXPECT_TRUE(received[1].arguments.isNull());
    // c.txt comes before a.jpg, so sorted paths would fail here; the accented name and the folder
    // pass through unchanged.
    EXPECT_EQ(received[2].arguments,
              Value(ValueList{Value(paths[0]), Value(paths[1]), Value(paths[2]), Value(paths[3])}));
}

// An answer has to be matched to the drag it was asked for. Both drags carry the same data, so the
// data cannot tell them apart.
TEST_F(DropTargetTest, ALateAnswerDoesNotAcceptTheNextDrag) {
    std::unique_ptr<QMimeData> data(files({QStringLiteral("/tmp/a.txt")}));
    enter(data.get());
    ASSERT_TRUE(waitUntil([&] { return pendingEntered.size() == 1; }));
    leave();
    enter(data.get());
    ASSERT_TRUE(waitUntil([&] { return pendingEntered.size() == 2; }));
    // The first drag's answer arrives during the second drag.
    pendingEntered[0].success(true);
    settle();
    // The yes to drag one has arrived, but drag two is still without an answer and stays refused.
    EXPECT_EQ(move(data.get()), refused);
    // Its own answer counts.
    pendingEntered[1].success(true);
    settle();
    EXPECT_EQ(move(data.get()), copied);
    leave();
    settle();
    EXPECT_EQ(methods(), (QStringList{"entered", "exited", "entered", "exited"}));
}

TEST_F(DropTargetTest, ADropBeforeTheAnswerOnlyEndsTheDrag) {
    std::unique_ptr<QMimeData> data(files({QStringLiteral("/tmp/a.txt")}));
    enter(data.get());
    ASSERT_TRUE(waitUntil([&] { return pendingEntered.size() == 1; }));
    EXPECT_EQ(drop(data.get()), refused);
    // A yes that comes after the drop must not deliver the files belatedly: the calls stay at
    // "entered" and "exited", without "dropped".
    pendingEntered[0].success(true);
    settle();
    EXPECT_EQ(methods(), (QStringList{"entered", "exited"}));
}

TEST_F(DropTargetTest, AnythingButTrueRefusesTheDrag) {
    // Acceptance takes a boolean true. The integer 1 is refused as well, so there is no conversion
    // from other types, and both kinds of failure count as a no.
    const std::vector<std::pair<const char *, std::function<void(Reply &)>>> answers{
        {"false", [](Reply &reply) { reply.success(false); }},
        {"not a bool", [](Reply &reply) { reply.success(qint32(1)); }},
        {"null", [](Reply &reply) { reply.success(); }},
        {"an error", [](Reply &reply) { reply.error(QStringLiteral("busy")); }},
        {"not implemented", [](Reply &reply) { reply.notImplemented(); }},
    };
    std::unique_ptr<QMimeData> data(files({QStringLiteral("/tmp/a.txt")}));
    for (const auto &[name, answer] : answers) {
        SCOPED_TRACE(name);
        // All rounds share one fixture; without clearing, the size check and index 0 below would
        // meet the previous round's calls.
        received.clear();
        pendingEntered.clear();
        enter(data.get());
        ASSERT_TRUE(waitUntil([&] { return pendingEntered.size() == 1; }));
        answer(pendingEntered[0]);
        settle();
        EXPECT_EQ(move(data.get()), refused);
        EXPECT_EQ(drop(data.get()), refused);
        // Lets "exited" arrive before the list is compared, and keeps it from slipping into the
        // next round.
        settle();
        EXPECT_EQ(methods(), (QStringList{"entered", "exited"}));
    }
}

TEST_F(DropTargetTest, DragsWithoutFilesOrWithoutCopyAreRefusedSilently) {
    auto text = std::make_unique<QMimeData>();
    text->setText(QStringLiteral("/tmp/a.txt"));
    auto link = std::make_unique<QMimeData>();
    // This is a URL but not a local file, so a list of URLs alone does not make a drag acceptable.
    link->setUrls({QUrl(QStringLiteral("https://example.org/a.txt"))});
    std::unique_ptr<QMimeData> movable(files({QStringLiteral("/tmp/a.txt")}));
    const std::vector<std::tuple<const char *, const QMimeData *, Qt::DropActions>> drags{
        {"text", text.get(), Qt::CopyAction},
        {"a web link", link.get(), Qt::CopyAction},
        {"files that may only be moved or linked", movable.get(), Qt::MoveAction | Qt::LinkAction},
    };
    for (const auto &[name, data, actions] : drags) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(enter(data, actions).first);
        leave();
        // drop offers copy again, even for the third drag, so that refusal comes from no drag
        // having been accepted before, not from the actions on offer.
        EXPECT_FALSE(drop(data).first);
    }
    settle();
    // Silent means that the application hears of neither the start nor the end of such a drag.
    EXPECT_TRUE(received.empty());
}

} // namespace
