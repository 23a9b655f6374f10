/*
 * Checks the rules behind the message field without any widget: the length limit, the capital
 * first letter, the counter, the Enter key, and the reply and edit modes. The text rules take the
 * field before and after a change and return the text and selection it should have, which lets
 * them undo, cut or rewrite typing. ComposerState holds the mode between calls: a reply or an edit
 * starts, takeSend packs it with the text and ends it, and restoreFailedEdit can bring a failed
 * edit back from that packet.
 */
#include "screens/chat/composer_rules.h"
#include "screens/chat/composer_state.h"

#include <gtest/gtest.h>

namespace {

QString repeated(const QString &unit, int times) { return unit.repeated(times); }

// Selection positions count UTF-16 units, as QString does, not characters: after one clef the
// caret stands at 2.
ComposerText caretAtEnd(const QString &text) { return {text, int(text.size()), int(text.size())}; }

const QString clef = QString::fromUtf8("\xF0\x9D\x84\x9E");  // outside the basic plane: two UTF-16 units

}  // namespace

TEST(ChatScreenComposerRules, CodePointLimitAcceptsCutsOrRefuses) {
    struct Case {
        const char *name;
        ComposerText before;
        ComposerText after;
        ComposerText expected;
    };
    const QString full = repeated(QStringLiteral("a"), 10000);
    const QString nearlyFull = repeated(QStringLiteral("b"), 9990);
    const QString pasted = nearlyFull + repeated(QStringLiteral("c"), 50);
    const QString fullOfClefs = repeated(clef, 10000);
    // The limit counts code points while sizes count UTF-16 units, so 10000 clefs fit although
    // they take 20000 units. The paste has 9990 + 50 = 10040 characters: ten of the fifty are kept
    // and the selection 3 to 7 becomes a caret at 10000. The last row goes from 10002 to 10001,
    // still over the limit, but is accepted because otherwise an over-long text could not be
    // shortened step by step.
    const QList<Case> cases{
        {"exactly the limit is accepted", caretAtEnd(full.left(9999)), caretAtEnd(full), caretAtEnd(full)},
        {"one more than the limit is refused", caretAtEnd(full), caretAtEnd(full + "x"), caretAtEnd(full)},
        {"a long paste keeps the first 10000", caretAtEnd(nearlyFull), {pasted, 3, 7},
         caretAtEnd(pasted.left(10000))},
        {"astral characters count once", caretAtEnd(fullOfClefs.left(19998)), caretAtEnd(fullOfClefs),
         caretAtEnd(fullOfClefs)},
        {"an astral character is never split", caretAtEnd(repeated(clef, 9999) + "z"),
         caretAtEnd(repeated(clef, 9999) + "z" + clef),
         caretAtEnd(repeated(clef, 9999) + "z")},
        {"deleting from an over-long text is accepted", caretAtEnd(full + "yy"), caretAtEnd(full + "y"),
         caretAtEnd(full + "y")},
    };
    for (const Case &c : cases) {
        const ComposerText result = limitCodePoints(c.before, c.after);
        // Comparing sizes first gives a short failure message; the whole texts are too long to
        // print usefully.
        EXPECT_EQ(result.text.size(), c.expected.text.size()) << c.name;
        EXPECT_TRUE(result == c.expected) << c.name;
    }
    EXPECT_EQ(codePointCount(fullOfClefs), 10000);
}

TEST(ChatScreenComposerRules, FirstLetterIsCapitalisedOnlyWhenArmedAndTheFieldWasEmpty) {
    // The flag is passed by reference and cleared by the call that uses it, so one arming
    // capitalises one letter at most.
    bool armed = true;
    EXPECT_EQ(capitalizeFirstLetter(caretAtEnd({}), caretAtEnd("h"), armed).text, "H");
    EXPECT_FALSE(armed);
    // Everything deleted, then typed again: the letter stays as typed.
    EXPECT_EQ(capitalizeFirstLetter(caretAtEnd("H"), caretAtEnd({}), armed).text, "");
    EXPECT_EQ(capitalizeFirstLetter(caretAtEnd({}), caretAtEnd("h"), armed).text, "h");

    struct Case {
        const char *name;
        QString typed;
        QString expected;
    };
    // Upper case can change the length: ß becomes SS, so two units grow to three and the caret
    // must move from 2 to 3. With a combining accent only the base letter changes and the mark
    // stays behind it.
    const QList<Case> cases{
        {"a word", "hello", "Hello"},
        {"an accented letter", QStringLiteral("été"), QStringLiteral("Été")},
        {"a letter with a combining mark stays whole", QStringLiteral("e\u0301t\u00e9"), QStringLiteral("E\u0301t\u00e9")},
        {"an emoji is left alone", QStringLiteral("😀 ok"), QStringLiteral("😀 ok")},
        {"a capital that grows", QStringLiteral("ßa"), QStringLiteral("SSa")},
    };
    for (const Case &c : cases) {
        // Each case needs its own armed flag, because the call before has already used up the last
        // one.
        bool fresh = true;
        const ComposerText result = capitalizeFirstLetter(caretAtEnd({}), caretAtEnd(c.typed), fresh);
        EXPECT_EQ(result.text, c.expected) << c.name;
        EXPECT_EQ(result.selectionEnd, int(c.expected.size())) << c.name;
    }
}

TEST(ChatScreenComposerRules, CounterFromOneThousandWarningFromNineThousandFiveHundred) {
    struct Case {
        qsizetype count;
        ComposerCounter expected;
    };
    // The rows stand on both sides of each threshold: 999 shows nothing and 1000 shows the
    // counter, 9499 is plain and 9500 adds the warning.
    const QList<Case> cases{
        {0, {}},
        {999, {}},
        {1000, {true, false, "1000 / 10000"}},
        {9499, {true, false, "9499 / 10000"}},
        {9500, {true, true, "9500 / 10000"}},
        {10000, {true, true, "10000 / 10000"}},
    };
    for (const Case &c : cases)
        EXPECT_TRUE(composerCounter(c.count) == c.expected) << c.count;
}

TEST(ChatScreenComposerRules, EnterSendsOrBreaksTheLineByTheSetting) {
    using M = Qt::KeyboardModifiers;
    struct Case {
        int key;
        M modifiers;
        bool repeat;
        bool enterSends;
        ComposerKey expected;
    };
    // With enterSends on, a plain Enter sends, on the keypad too, while Shift or a held key that
    // repeats is passed on to the field. With it off, only Enter with Control or Meta sends. Qt
    // swaps these two modifiers on macOS, so accepting both covers the Command and the Control key
    // there.
    const QList<Case> cases{
        {Qt::Key_Return, M(), false, true, ComposerKey::send},
        {Qt::Key_Enter, M(Qt::KeypadModifier), false, true, ComposerKey::send},
        {Qt::Key_Return, M(Qt::ShiftModifier), false, true, ComposerKey::pass},
        {Qt::Key_Return, M(), true, true, ComposerKey::pass},
        {Qt::Key_A, M(), false, true, ComposerKey::pass},
        {Qt::Key_Return, M(), false, false, ComposerKey::pass},
        {Qt::Key_Return, M(Qt::ControlModifier), false, false, ComposerKey::send},
        {Qt::Key_Return, M(Qt::MetaModifier), false, false, ComposerKey::send},
        {Qt::Key_Return, M(Qt::ShiftModifier), false, false, ComposerKey::pass},
    };
    for (int i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        EXPECT_EQ(composerKey(c.key, c.modifiers, c.repeat, c.enterSends), c.expected) << "case " << i;
    }
}

namespace {

Message ownText(qint64 id, const QString &text) {
    Message message;
    message.id = id;
    message.kind = QStringLiteral("text");
    message.text = text;
    return message;
}

}  // namespace

TEST(ChatScreenComposerState, ReplyAndEditExcludeEachOtherAndASendEndsThem) {
    ComposerState modes;
    modes.startReply(ownText(1, "first"));
    // startEdit hands back the message's text for the field and drops the reply, since only one
    // mode can be active.
    EXPECT_EQ(modes.startEdit(ownText(2, "second")), "second");
    EXPECT_FALSE(modes.replyTarget());
    modes.startReply(ownText(1, "first"));
    EXPECT_FALSE(modes.editing());

    // Blank text sends nothing and keeps the mode.
    EXPECT_FALSE(modes.takeSend(QStringLiteral("  \n ")));
    EXPECT_TRUE(modes.replyTarget());

    // The flag is cleared by hand so that the check after the send can show that takeSend arms it
    // again for the next message.
    modes.capitalizeFlag() = false;
    const std::optional<ComposerSend> send = modes.takeSend(QStringLiteral("  answer \n"));
    ASSERT_TRUE(send);
    EXPECT_EQ(send->text, "answer");
    // The packet carries the reply target itself, so it is still available after the mode has
    // ended.
    EXPECT_EQ(send->replyTo->id, 1);
    EXPECT_FALSE(send->editing);
    EXPECT_FALSE(modes.replyTarget());
    EXPECT_TRUE(modes.capitalizeNext());

    // Closing the banner: only edit mode empties the field.
    modes.startReply(ownText(1, "first"));
    // The return value tells the caller whether to empty the field: text typed for a reply is the
    // user's own, while in edit mode the field was filled from the old message.
    EXPECT_FALSE(modes.closeBanner());
    modes.startEdit(ownText(2, "second"));
    EXPECT_TRUE(modes.closeBanner());
    EXPECT_FALSE(modes.editing());
}

TEST(ChatScreenComposerState, AFailedEditComesBackUnlessTheUserWentOn) {
    const Message target = ownText(7, "old words");
    struct Case {
        const char *name;
        QString fieldNow;
        bool replyStarted;
        bool restored;
    };
    const QList<Case> cases{
        {"untouched composer", {}, false, true},
        {"only white space typed", QStringLiteral("  "), false, true},
        {"new text typed meanwhile", QStringLiteral("next message"), false, false},
        {"a reply started meanwhile", {}, true, false},
    };
    for (const Case &c : cases) {
        ComposerState modes;
        modes.startEdit(target);
        // takeSend ends edit mode at once, before the result of the edit is known, so the user can
        // go on typing. The packet keeps the edited message, which is what a later failure is
        // restored from.
        const std::optional<ComposerSend> sent = modes.takeSend(QStringLiteral("new words"));
        ASSERT_TRUE(sent && sent->editing) << c.name;
        if (c.replyStarted)
            modes.startReply(ownText(3, "other"));
        // Restoring must not overwrite newer work: it happens only when the field is blank and no
        // reply has been started.
        const std::optional<QString> back = modes.restoreFailedEdit(*sent, c.fieldNow);
        EXPECT_EQ(back.has_value(), c.restored) << c.name;
        if (c.restored) {
            EXPECT_EQ(*back, "new words") << c.name;
            // Edit mode has to come back together with the text, otherwise the next send would
            // post the words as a new message.
            ASSERT_TRUE(modes.editing()) << c.name;
            EXPECT_EQ(modes.editing()->id, 7) << c.name;
        }
    }
    // A failed new message is not an edit: it stays with its pending message.
    ComposerState modes;
    // Sent without a mode, this packet has no edited message, so nothing is restored even though
    // the field is empty.
    const std::optional<ComposerSend> plain = modes.takeSend(QStringLiteral("hello"));
    EXPECT_FALSE(modes.restoreFailedEdit(*plain, {}));
}
