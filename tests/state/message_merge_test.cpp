/*
 * Checks how a message list takes in copies of messages that arrive in whatever order, more than
 * once, edited, sealed or still waiting to be sent. mergeMessage() changes the list in place and
 * reports what it did and whether the copy still has to be opened. compareMessages() gives the
 * display order that the merged list must keep, and messageWithId() looks messages up in a list so
 * ordered. Most tests are tables whose rows each start from their own list, so a row can be added
 * without affecting the others.
 */
#include "records.h"

#include "state/message_merge.h"

#include <gtest/gtest.h>

namespace {

// Handed to mergeMessage() as the present, so expiry never depends on the day the tests run.
const QDateTime now(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);

// A sealed copy as the service delivers it: pending and without text unless told otherwise. seq
// orders the copies of one message, while version tells whether their sealed content is the same,
// so a test can change one without the other.
Message sealedMessage(qint64 id, qint64 seq, qint64 version, E2EEState state = E2EEState::pending,
                      const QString &text = {}) {
    Message m = message(id, 11, text);
    m.seq = seq;
    E2EEPayload payload;
    payload.epoch = 1;
    payload.version = version;
    m.e2ee = payload;
    m.e2eeState = state;
    return m;
}

// A message waiting to be sent. Callers give it a negative id, which sets it apart from the
// positive ids of stored messages, and its place among the other waiting ones comes from the
// minute after 11:00.
Message local(qint64 id, int minute) {
    Message m = message(id, 11, QStringLiteral("en attente"));
    m.createdAt = QDateTime(QDate(2026, 3, 10), QTime(11, minute), Qt::UTC);
    return m;
}

QList<qint64> idsOf(const QList<Message> &list) {
    QList<qint64> ids;
    for (const Message &m : list)
        ids.append(m.id);
    return ids;
}

TEST(CompareMessages, ServiceMessagesByIdThenLocalOnesByTime) {
    struct Case {
        Message a, b;
        int sign;
    };
    const Case cases[] = {
        {message(3, 11, "a"), message(5, 11, "b"), -1},
        {message(5, 11, "a"), message(5, 11, "b"), 0},
        {local(-1, 30), message(900, 11, "b"), 1},  // pending after every stored message, whatever its time
        {local(-2, 10), local(-1, 30), -1},         // two pending ones by creation time
    };
    for (const Case &c : cases) {
        EXPECT_EQ(compareMessages(c.a, c.b), c.sign) << c.a.id << " vs " << c.b.id;
        // Each pair is also compared the other way round, because an order that is not
        // antisymmetric would make sorted insertion depend on the side a message comes from. The
        // results must be exactly -1, 0 or 1.
        EXPECT_EQ(compareMessages(c.b, c.a), -c.sign) << c.b.id << " vs " << c.a.id;
    }
}

TEST(MergeMessage, FollowsTheSequenceIdentityAndExpiryRules) {
    using Outcome = MessageMerge::Outcome;
    struct Case {
        const char *name;
        QList<Message> loaded;
        Message incoming;
        Outcome outcome;
        QList<qint64> ids;
        // Tells a replaced message from an ignored copy, which the ids alone cannot show. It is
        // empty in the row whose list has no message 5.
        QString textOfFive;
    };
    Message edited = message(5, 11, "modifié");
    edited.seq = 9;
    Message stale = message(5, 11, "ancien");
    stale.seq = 2;
    Message sameSeq = message(5, 11, "même seq");
    Message expired = message(6, 11, "parti", now.addSecs(-1));
    Message pendingSend = local(-1, 0);
    // The same client id as the stored message below ties the two together: merging 8 into {5, -1}
    // must put it in place of -1 and give {5, 8}, not {5, 8, -1}.
    pendingSend.clientId = QStringLiteral("c-1");
    Message stored = message(8, 11, "envoyé");
    stored.clientId = QStringLiteral("c-1");
    Message otherSender = stored;
    // Client ids are only unique for one sender. With another sender the waiting message has to
    // stay, so the list becomes {8, -1}.
    otherSender.senderId = 99;
    const Case cases[] = {
        {"new message is appended in order", {message(5, 11, "x"), message(9, 11, "y")}, message(7, 11, "z"),
         Outcome::appended, {5, 7, 9}, "x"},
        {"higher seq replaces", {message(5, 11, "x")}, edited, Outcome::replaced, {5}, "modifié"},
        {"equal seq replaces", {message(5, 11, "x")}, sameSeq, Outcome::replaced, {5}, "même seq"},
        {"lower seq is ignored", {edited}, stale, Outcome::older, {5}, "modifié"},
        {"expired is not stored", {message(5, 11, "x")}, expired, Outcome::expired, {5}, "x"},
        {"client id and sender find the pending send", {message(5, 11, "x"), pendingSend}, stored, Outcome::replaced,
         {5, 8}, "x"},
        {"same client id from another sender is new", {pendingSend}, otherSender, Outcome::appended, {8, -1}, ""},
    };
    for (const Case &c : cases) {
        // The merge writes to its list, so it works on a copy and the table stays as written.
        QList<Message> list = c.loaded;
        const MessageMerge merge = mergeMessage(list, c.incoming, now);
        EXPECT_EQ(merge.outcome, c.outcome) << c.name;
        EXPECT_EQ(idsOf(list), c.ids) << c.name;
        for (const Message &m : list) {
            if (m.id == 5) {
                EXPECT_EQ(m.text, c.textOfFive) << c.name;
            }
        }
        EXPECT_FALSE(merge.needsOpening) << c.name;
    }
}

TEST(MergeMessage, KeepsTheDisplayOrderWhateverTheArrivalOrder) {
    const auto sent = [](qint64 id, int minute, const char *clientId) {
        Message m = local(id, minute);
        m.clientId = QString::fromLatin1(clientId);
        return m;
    };
    Message confirmed = message(3, 11, "envoyé");
    confirmed.clientId = QStringLiteral("c-1");
    Message edited = message(5, 11, "modifié");
    edited.seq = 9;
    struct Case {
        const char *name;
        QList<Message> arrivals;
        QList<qint64> ids;
    };
    // In the row with the confirmed send, 3 takes the place of -1 through "c-1" but may not stay
    // there: it moves between 2 and 5. In the pending row -1 at 11:10 comes before -2 at 11:30, so
    // time decides and not the id. In the last row -1 returns with 11:40 and goes behind -3 at
    // 11:30.
    const Case cases[] = {
        {"late arrivals land in place", {message(5, 11, "a"), message(3, 11, "b"), message(9, 11, "c"),
                                         message(7, 11, "d"), message(1, 11, "e")}, {1, 3, 5, 7, 9}},
        {"a duplicate is stored once", {message(5, 11, "a"), message(3, 11, "b"), message(5, 11, "a")}, {3, 5}},
        {"an edit keeps its place", {message(3, 11, "a"), message(5, 11, "b"), message(7, 11, "c"), edited},
         {3, 5, 7}},
        {"pending sends follow the stored ones by time", {local(-2, 30), local(-1, 10), message(4, 11, "a")},
         {4, -1, -2}},
        {"pending sends of the same time keep their arrival order", {local(-2, 10), local(-1, 10), local(-3, 10)},
         {-2, -1, -3}},
        {"a confirmed send moves among the stored ones",
         {message(2, 11, "a"), message(5, 11, "b"), sent(-1, 10, "c-1"), sent(-2, 20, "c-2"), confirmed},
         {2, 3, 5, -2}},
        {"a pending send taken again at a later time moves back",
         {sent(-1, 10, "c-1"), sent(-2, 20, "c-2"), sent(-3, 30, "c-3"), sent(-1, 40, "c-1")}, {-2, -3, -1}},
    };
    for (const Case &c : cases) {
        QList<Message> list;
        for (const Message &arrival : c.arrivals)
            mergeMessage(list, arrival, now);
        EXPECT_EQ(idsOf(list), c.ids) << c.name;
    }
}

// Opened text may be carried over to a new copy only when the sealed content is known to be the
// same. With version 1 on both sides "bonjour" stays; with version 2 arriving it is dropped and
// the message waits to be opened.
TEST(MergeMessage, SealedCopiesKeepOpenedTextOnlyForTheSameVersion) {
    struct Case {
        const char *name;
        Message loaded;
        Message incoming;
        bool needsOpening;
        E2EEState state;
        QString text;
    };
    Message legacy = message(5, 11, "texte d'origine");
    Message migrated = sealedMessage(5, 6, 0);
    // This mark alone separates the two legacy rows. With it the old plaintext stays visible while
    // needsOpening still asks for the check; without it the sealed copy starts empty, as nothing
    // links it to that text.
    migrated.e2ee->migratedBy = 7;
    Message deletedSealed = sealedMessage(5, 6, 0);
    deletedSealed.setDeletedAt(now);
    const Case cases[] = {
        {"same version keeps the opened text", sealedMessage(5, 5, 1, E2EEState::open, "bonjour"),
         sealedMessage(5, 5, 1), false, E2EEState::open, "bonjour"},
        {"an edit opens again", sealedMessage(5, 5, 1, E2EEState::open, "bonjour"), sealedMessage(5, 6, 2), true,
         E2EEState::pending, ""},
        {"a migrated legacy message keeps its plaintext while checked", legacy, migrated, true, E2EEState::open,
         "texte d'origine"},
        {"a sealed copy without migration does not take legacy text", legacy, sealedMessage(5, 6, 0), true,
         E2EEState::pending, ""},
        {"a deleted sealed message is not opened", sealedMessage(5, 5, 1, E2EEState::open, "bonjour"), deletedSealed,
         false, E2EEState::pending, ""},
    };
    for (const Case &c : cases) {
        QList<Message> list{c.loaded};
        const MessageMerge merge = mergeMessage(list, c.incoming, now);
        EXPECT_EQ(merge.needsOpening, c.needsOpening) << c.name;
        // The incoming copy has the id of the loaded one, so it must replace it and not be added.
        // list[0] is read next, hence the ASSERT.
        ASSERT_EQ(list.size(), 1) << c.name;
        EXPECT_EQ(list[0].e2eeState, c.state) << c.name;
        EXPECT_EQ(list[0].text, c.text) << c.name;
    }
}

TEST(MessageWithId, FindsStoredAndPendingMessagesOfAListInDisplayOrder) {
    QList<Message> list;
    for (const Message &arrival : {message(2, 11, "a"), message(3, 11, "b"), message(7, 11, "c"), local(-4, 10),
                                   local(-1, 20)})
        mergeMessage(list, arrival, now);
    // The lookups below rely on this order, in which the negative ids follow the positive ones. A
    // search that expected ids to rise through the whole list would miss -4 and -1.
    ASSERT_EQ(idsOf(list), (QList<qint64>{2, 3, 7, -4, -1}));
    struct Case {
        qint64 id;
        const char *text;  // null: not found
    };
    // The ids not found lie before the first stored message (1), in a gap (5), after the last
    // stored one (8), between the two groups (0) and among the pending ones (-2).
    const Case cases[] = {
        {2, "a"}, {3, "b"}, {7, "c"}, {-4, "en attente"}, {-1, "en attente"},
        {1, nullptr}, {5, nullptr}, {8, nullptr}, {0, nullptr}, {-2, nullptr},
    };
    for (const Case &c : cases) {
        const Message *found = messageWithId(std::as_const(list), c.id);
        // Compares presence with presence, so a message found by mistake fails as well as one
        // missed.
        ASSERT_EQ(found != nullptr, c.text != nullptr) << c.id;
        if (found) {
            EXPECT_EQ(found->id, c.id);
            EXPECT_EQ(found->text, QString::fromUtf8(c.text)) << c.id;
        }
    }
    EXPECT_EQ(messageWithId(QList<Message>{}, 3), nullptr);
    // The writable form reaches the message in the list itself.
    messageWithId(list, 7)->text = QStringLiteral("modifié");
    EXPECT_EQ(list[2].text, QStringLiteral("modifié"));
}

// Missing text alone does not make a message empty. A sealed one that is still pending has no text
// because it has not been opened, so it can be judged only once it is open; system and deleted
// messages are never counted.
TEST(EmptyMessages, OnlyReadableStoredMessagesWithoutContent) {
    Message system = message(5, 11, "");
    system.kind = QStringLiteral("system");
    Message deleted = message(5, 11, "");
    deleted.setDeletedAt(now);
    EXPECT_TRUE(isEmptyMessage(message(5, 11, "")));
    EXPECT_TRUE(isEmptyMessage(sealedMessage(5, 5, 1, E2EEState::open)));
    EXPECT_FALSE(isEmptyMessage(sealedMessage(5, 5, 1, E2EEState::pending)));
    EXPECT_FALSE(isEmptyMessage(message(5, 11, "x")));
    EXPECT_FALSE(isEmptyMessage(local(-1, 0)));
    EXPECT_FALSE(isEmptyMessage(system));
    EXPECT_FALSE(isEmptyMessage(deleted));
}

}  // namespace
