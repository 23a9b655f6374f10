// The rules of the ways into calls: the journal's reading of call records,
// its texts, the group call chooser's limits and the hands-free number's
// debounced save.
#include "calls/ui/call_journal.h"
#include "calls/ui/group_call_entry.h"
#include "calls/ui/handsfree_draft.h"
#include "fake_clock.h"

#include <gtest/gtest.h>

#include <QCoroTask>

using namespace std::chrono_literals;

namespace {

constexpr qint64 me = 1;
constexpr qint64 bob = 2;

// Builds a conversation of the given kind with me as its first member, so callers list only the
// others.
Conversation conversationOf(const QString &kind, QList<qint64> others) {
    Conversation conversation;
    conversation.id = 40;
    conversation.kind = kind;
    others.prepend(me);
    for (const qint64 id : others) {
        Member member;
        member.userId = id;
        member.displayName = QStringLiteral("User %1").arg(id);
        conversation.members << member;
    }
    return conversation;
}

// A system message as the service leaves it for a call. The sender stands for the caller, so with
// the default of bob the call is incoming for me.
Message record(const QString &text, qint64 sender = bob) {
    Message message;
    message.id = 7;
    message.kind = QStringLiteral("system");
    message.senderId = sender;
    message.text = text;
    return message;
}

} // namespace

TEST(CallJournal, ReadsOutcomeDirectionAndDurationOfEachRecord) {
    const Conversation direct = conversationOf(QStringLiteral("direct"), {bob});
    struct Case {
        const char *text;
        qint64 sender;
        const char *key;
        bool missed;
        qint64 duration;
    };
    const Case cases[] = {
        {R"({"event":"call","outcome":"completed","duration_seconds":125})", me, "calls_outgoing", false, 125},
        {R"({"event":"call","outcome":"completed","duration_seconds":45.9})", bob, "calls_incoming", false, 45},
        {R"({"event":"call","outcome":"declined"})", me, "calls_declined", false, 0},
        {R"({"event":"call","outcome":"declined"})", bob, "calls_declined", false, 0},
        {R"({"event":"call","outcome":"failed"})", bob, "calls_failed", false, 0},
        {R"({"event":"call","outcome":"cancelled"})", me, "calls_no_answer", false, 0},
        {R"({"event":"call","outcome":"cancelled"})", bob, "calls_missed", true, 0},
        {R"({"event":"call","outcome":"missed"})", bob, "calls_missed", true, 0},
        {R"({"event":"call"})", me, "calls_no_answer", false, 0},
        {R"({"event":"call","outcome":"busy"})", bob, "calls_missed", false, 0},
        // A duration out of its range, or not a number, is left out.
        {R"({"event":"call","outcome":"completed","duration_seconds":0})", me, "calls_outgoing", false, 0},
        {R"({"event":"call","outcome":"completed","duration_seconds":-5})", me, "calls_outgoing", false, 0},
        {R"({"event":"call","outcome":"completed","duration_seconds":10000000})", me, "calls_outgoing", false, 0},
        {R"({"event":"call","outcome":"completed","duration_seconds":"60"})", me, "calls_outgoing", false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<CallEntry> entry = callEntryOf(record(QString::fromUtf8(c.text), c.sender), direct, me);
        ASSERT_TRUE(entry);
        EXPECT_EQ(callOutcomeKey(*entry), QString::fromUtf8(c.key));
        EXPECT_EQ(entry->missed(), c.missed);
        EXPECT_EQ(entry->durationSeconds, c.duration);
        ASSERT_TRUE(entry->peer);
        EXPECT_EQ(entry->peer->userId, bob);
    }
}

TEST(CallJournal, LeavesOutWhatIsNoCallRecord) {
    const Conversation direct = conversationOf(QStringLiteral("direct"), {bob});
    // Each text contains the word "call" in quotes, so a plain search for it would accept them.
    // They fail as broken JSON, as an array instead of an object, and by an event that is not
    // exactly "call".
    for (const char *text : {R"(not json "call")", R"(["call"])", R"({"event":"member_added","who":"call"})",
                             R"({"event":"call_x","note":"call"})"})
        EXPECT_FALSE(callEntryOf(record(QString::fromUtf8(text)), direct, me)) << text;
    Message text = record(QStringLiteral(R"({"event":"call","outcome":"completed"})"));
    // The same JSON typed by a user as an ordinary message must not appear as a call.
    text.kind = QStringLiteral("text");
    EXPECT_FALSE(callEntryOf(text, direct, me));
}

TEST(CallJournal, AGroupCallCompletedWithoutMeIsMissed) {
    const Conversation group = conversationOf(QStringLiteral("group"), {bob, 3});
    // The participants include me (1), so the call keeps its outcome and its 90 seconds. A group
    // call has no single peer.
    const auto withMe = callEntryOf(
        record(QStringLiteral(R"({"event":"call","outcome":"completed","duration_seconds":90,"participants":[2,1]})")),
        group, me);
    ASSERT_TRUE(withMe);
    EXPECT_EQ(withMe->outcome, QStringLiteral("completed"));
    EXPECT_EQ(withMe->durationSeconds, 90);
    EXPECT_FALSE(withMe->peer);
    // Once with a list that lacks me and once with no list. Both turn "completed" into "missed"
    // and drop the 90 seconds, which were not mine.
    for (const char *text : {R"({"event":"call","outcome":"completed","duration_seconds":90,"participants":[2,3]})",
                             R"({"event":"call","outcome":"completed","duration_seconds":90})"}) {
        const auto without = callEntryOf(record(QString::fromUtf8(text)), group, me);
        ASSERT_TRUE(without);
        EXPECT_EQ(without->outcome, QStringLiteral("missed"));
        EXPECT_EQ(without->durationSeconds, 0);
        EXPECT_TRUE(without->missed());
    }
}

TEST(CallJournal, ShortDurations) {
    // Units are cut off, not rounded: 125 s is 2 min and 3599 s is still 59 min. From one hour on
    // the minutes take two digits, so 3725 s, an hour and 125 s, gives "1 h 02".
    const std::pair<qint64, const char *> cases[] = {{1, "1 s"},         {45, "45 s"},       {59, "59 s"},
                                                     {60, "1 min"},       {125, "2 min"},     {3599, "59 min"},
                                                     {3600, "1 h 00"},    {3725, "1 h 02"},   {36000 + 59 * 60, "10 h 59"}};
    for (const auto &[seconds, text] : cases)
        EXPECT_EQ(formatCallDurationShort(seconds), QString::fromUtf8(text)) << seconds;
}

TEST(GroupCallChooserRule, TheChooserOpensOnlyAboveSevenCandidates) {
    const std::pair<int, bool> cases[] = {{0, false}, {1, false}, {6, false}, {7, false}, {8, true}, {30, true}};
    for (const auto &[others, chooses] : cases) {
        // The ids start at 10 and reach 39 at most, clear of my own id 1 and of 99, the member who
        // left.
        QList<qint64> ids;
        for (int i = 0; i < others; ++i)
            ids << 10 + i;
        Conversation group = conversationOf(QStringLiteral("group"), ids);
        // A member who left is no candidate.
        Member gone;
        gone.userId = 99;
        gone.leftAt = QDateTime::currentDateTimeUtc();
        group.members << gone;
        const QList<Member> candidates = groupCallCandidates(group, me);
        // The group has two members more than this, me and the one who left, and neither may be
        // counted: with seven others, one extra would already open the chooser.
        EXPECT_EQ(candidates.size(), others);
        EXPECT_EQ(groupCallNeedsChooser(candidates.size()), chooses) << others;
    }
}

TEST(GroupCallChooserRule, AtTheLimitAPickChangesNothingUntilOneIsUnticked) {
    GroupRingChoice choice(groupRingLimit);
    for (qint64 id = 1; id <= 7; ++id)
        EXPECT_TRUE(choice.set(id, true));
    // Seven are ticked, so the eighth is refused and the choice stays as it was; nobody is dropped
    // to make room.
    EXPECT_FALSE(choice.set(8, true));
    EXPECT_FALSE(choice.contains(8));
    // Unticking works at the limit too, and the place it frees lets the refused 8 in.
    EXPECT_TRUE(choice.set(3, false));
    EXPECT_TRUE(choice.set(8, true));
    EXPECT_EQ(choice.chosen(), (QList<qint64>{1, 2, 4, 5, 6, 7, 8}));
}

namespace {

// The draft over a saved number that a send replaces, or not when it fails.
struct DraftBench {
    // The clock and the saved number stand above the draft because it is built on them, and
    // members are initialized in this order. The draft's callbacks hold a pointer to this bench,
    // so a bench must stay where it was created.
    FakeClock clock;
    QString saved = QStringLiteral("+41791234567");
    bool sendFails = false;
    QStringList sent;
    // The detach callback waits for the task it is given. A save started by the timer is therefore
    // finished when clock.advance returns, and the tests can check its result on the next line.
    HandsfreeDraft draft{clock,
                         {.saved = [this] { return saved; },
                          .send = [this](QString text) { return send(std::move(text)); },
                          .detach = [](QCoro::Task<> task) { QCoro::waitFor(std::move(task)); }}};

    // The text is noted before the outcome is decided, so a failed attempt is in the list as well.
    // Success stores the number without spaces: "+41 79 765 43 21" becomes "+41797654321".
    QCoro::Task<bool> send(QString text) {
        sent << text;
        if (sendFails)
            co_return false;
        saved = text.remove(QLatin1Char(' '));
        co_return true;
    }
};

} // namespace

TEST(HandsfreeDraft, AValidNewNumberSavesEightHundredMillisecondsAfterTheLastKeystroke) {
    DraftBench bench;
    // The draft shows the saved number in groups, while the store keeps it without spaces;
    // matchesSaved must see both as the same number.
    EXPECT_EQ(bench.draft.text(), QStringLiteral("+41 79 123 45 67"));
    EXPECT_TRUE(bench.draft.matchesSaved());
    bench.draft.edit(QStringLiteral("+41 79 765 43 2"));
    bench.clock.advance(500ms);
    bench.draft.edit(QStringLiteral("+41 79 765 43 21"));
    // The clock now stands at 1299 ms, well past 800 ms from the first edit but 1 ms short of 800
    // ms from the second, so nothing may have been sent.
    bench.clock.advance(799ms);
    EXPECT_TRUE(bench.sent.isEmpty());
    EXPECT_FALSE(bench.draft.matchesSaved());
    bench.clock.advance(1ms);
    EXPECT_EQ(bench.sent, QStringList{QStringLiteral("+41 79 765 43 21")});
    EXPECT_EQ(bench.saved, QStringLiteral("+41797654321"));
    // After the save the typed text is no longer an edit of its own, so a later sync may replace
    // it.
    EXPECT_FALSE(bench.draft.dirty());
    EXPECT_TRUE(bench.draft.matchesSaved());
    EXPECT_EQ(bench.draft.text(), QStringLiteral("+41 79 765 43 21"));
}

TEST(HandsfreeDraft, AnInvalidNumberStartsNoTimerAndIsMarkedWhenLeft) {
    DraftBench bench;
    bench.draft.edit(QStringLiteral("+41 79"));
    EXPECT_FALSE(bench.draft.saveDue());
    bench.clock.advance(5s);
    // Typing alone does not mark the number as wrong, since the user may not be done; leaving the
    // field does. The next edit takes the mark away again.
    QCoro::waitFor(bench.draft.focusLost());
    EXPECT_TRUE(bench.sent.isEmpty());
    EXPECT_TRUE(bench.draft.notSaved());
    bench.draft.edit(QStringLiteral("+41 79 1"));
    EXPECT_FALSE(bench.draft.notSaved());
}

TEST(HandsfreeDraft, AnEmptyFieldGetsAPlusThatGoesAgainWithoutSending) {
    DraftBench bench;
    bench.saved.clear();
    HandsfreeDraft &draft = bench.draft;
    // The saved number was cleared behind the draft's back, and the draft takes over such a change
    // only when it is told to sync.
    draft.sync();
    EXPECT_EQ(draft.text(), QString());
    draft.focusGained();
    EXPECT_EQ(draft.text(), QStringLiteral("+"));
    // The plus is only a help for typing and no edit. If it counted as one, leaving the field
    // would treat it as a number to save or to mark.
    EXPECT_FALSE(draft.dirty());
    QCoro::waitFor(draft.focusLost());
    EXPECT_EQ(draft.text(), QString());
    EXPECT_TRUE(bench.sent.isEmpty());
}

TEST(HandsfreeDraft, ClearingRemovesTheNumberAtOnce) {
    DraftBench bench;
    QCoro::waitFor(bench.draft.clear());
    // One empty text is sent without moving the clock: clearing does not go through the 800 ms
    // delay.
    EXPECT_EQ(bench.sent, QStringList{QString()});
    EXPECT_EQ(bench.saved, QString());
    EXPECT_FALSE(bench.draft.dirty());
}

TEST(HandsfreeDraft, AFailedSaveShowsTheNumberSavedBefore) {
    DraftBench bench;
    bench.sendFails = true;
    bench.draft.edit(QStringLiteral("+41 79 765 43 21"));
    bench.clock.advance(800ms);
    EXPECT_EQ(bench.sent.size(), 1);
    // The failed send left the saved number alone, and the draft goes back to it, dropping what
    // was typed.
    EXPECT_EQ(bench.draft.text(), QStringLiteral("+41 79 123 45 67"));
    // Nothing is retried until the next edit.
    bench.clock.advance(5s);
    EXPECT_EQ(bench.sent.size(), 1);
}

TEST(HandsfreeDraft, LeavingSoonAfterTypingStillSendsTheNumber) {
    DraftBench bench;
    bench.draft.edit(QStringLiteral("+41 79 765 43 21"));
    bench.clock.advance(300ms);
    // The delay has 500 ms to run, so leave hands the unsaved text to its caller and stops the
    // timer. At 1300 ms the timer would otherwise have sent the number a second time.
    EXPECT_EQ(bench.draft.leave(), QStringLiteral("+41 79 765 43 21"));
    bench.clock.advance(1s);
    EXPECT_TRUE(bench.sent.isEmpty());  // the page sends it as it closes, the timer no more
}

TEST(HandsfreeDraft, ANumberChangedElsewhereShowsUnlessTheUserEdits) {
    DraftBench bench;
    bench.saved = QStringLiteral("+33612345678");
    // Nothing has been typed yet, so sync takes over the new number and groups it for its own
    // country.
    bench.draft.sync();
    EXPECT_EQ(bench.draft.text(), QStringLiteral("+33 6 12 34 56 78"));
    bench.draft.edit(QStringLiteral("+33 6"));
    bench.saved = QStringLiteral("+41791234567");
    // An edit is under way now, so the same call leaves the text alone; replacing it would take
    // the number away while the user types.
    bench.draft.sync();
    EXPECT_EQ(bench.draft.text(), QStringLiteral("+33 6"));
}
