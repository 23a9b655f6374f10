/*
 * Checks that swipe action names survive a round trip and that each kind of message offers the
 * right actions. The messages are copies of one sent message with a single aspect changed, so a
 * difference in the offered actions points to that aspect. The actions are then tried one by one
 * and the accepted ones compared with the expected list.
 */
#include "state/swipe_action.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(SwipeActionTest, ReadsOnlyExactNames) {
    for (const SwipeAction action : {SwipeAction::none, SwipeAction::reply, SwipeAction::forward, SwipeAction::delete_,
                                     SwipeAction::copy, SwipeAction::info, SwipeAction::save})
        EXPECT_EQ(swipeActionFromName(swipeActionName(action)), action);
    EXPECT_EQ(swipeActionName(SwipeAction::delete_), u"delete"_s);
    EXPECT_FALSE(swipeActionFromName(u"Reply"_s));
    EXPECT_FALSE(swipeActionFromName(u"archive"_s));
    EXPECT_FALSE(swipeActionFromName(std::nullopt));
}

TEST(SwipeActionTest, WhichActionsApply) {
    Message sent;
    sent.id = 5;
    sent.text = u"hi"_s;
    sent.attachments = {AttachmentRef{.id = 1}};

    Message pending = sent;
    pending.id = -1;
    pending.sendState = SendState::pending;
    Message failed = sent;
    // The id stays 5, so the send state alone has to rule out reply, forward, delete and info.
    failed.sendState = SendState::failed;
    Message sealed = sent;
    sealed.e2ee = E2EEPayload{};
    sealed.e2eeState = E2EEState::failed;
    Message deleted = sent;
    // The epoch is a valid time, so a timestamp of zero seconds must still count as deleted.
    deleted.setDeletedAt(QDateTime::fromSecsSinceEpoch(0));
    Message unstored = sent;
    unstored.id = 0;
    Message bare = sent;
    bare.text.clear();
    bare.attachments.clear();

    using A = SwipeAction;
    const struct {
        const char *name;
        // A reference to one of the locals above, which outlive the table.
        const Message &message;
        QList<A> applies;
    } cases[] = {
        {"sent", sent, {A::reply, A::forward, A::delete_, A::copy, A::info, A::save}},
        {"sent without an id", unstored, {A::reply, A::forward, A::copy, A::info, A::save}},
        {"pending", pending, {A::copy, A::save}},
        {"failed", failed, {A::copy, A::save}},
        {"sealed and unreadable", sealed, {A::reply, A::delete_, A::copy, A::info, A::save}},
        {"deleted", deleted, {}},
        {"no text and no attachment", bare, {A::reply, A::forward, A::delete_, A::info}},
    };
    for (const auto &c : cases) {
        QList<A> applies;
        // The lists are compared in order, so the expected ones must follow this sequence. none is
        // tried as well and must not apply to any message.
        for (const A action : {A::none, A::reply, A::forward, A::delete_, A::copy, A::info, A::save}) {
            if (appliesTo(action, c.message))
                applies.append(action);
        }
        EXPECT_EQ(applies, c.applies) << c.name;
    }
}
