// Editing a text field from an emoji panel: the selection worked on, the
// limit in code points, whole user-perceived characters deleted, and the
// same on real fields.
#include "widgets/emoji_panel_editing.h"

#include <QLineEdit>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

using EmojiPanelEditing::Value;

namespace {

// The three samples differ in their two lengths: the flag is 2 code points in 4 UTF-16 units, the
// family 5 in 8 (three people and two joiners), and the hand with its skin tone 2 in 4. Carets
// count in units and limits in code points, so the numbers below depend on which is meant.
const QString flag = QStringLiteral("🇫🇷");
const QString family = QStringLiteral("👨‍👩‍👧");
const QString wave = QStringLiteral("👋🏽");

// A value is a text with the two ends of its selection, in either order; an end of -1 makes the
// selection invalid and the emoji goes to the end of the text.
TEST(EmojiPanelEditing, InsertsAtTheSelectionWithinTheLimit) {
    // With 9999 letters a flag makes 10001 code points and is refused at a limit of 10000.
    // Replacing one letter gives 9998 + 2 = 10000, which fits, because the selected text is taken
    // off first. In the case exactly at the limit the caret stands at 10002, since the flag takes
    // 4 units.
    const QString nearlyFull(9999, u'a');
    const struct {
        const char *name;
        Value before;
        QString emoji;
        std::optional<qsizetype> limit;
        bool inserted;
        Value after;
    } cases[] = {
        {"at the caret", {QStringLiteral("ab"), 1, 1}, flag, {}, true, {QStringLiteral("a🇫🇷b"), 5, 5}},
        {"over a selection", {QStringLiteral("abcd"), 1, 3}, wave, {}, true, {QStringLiteral("a👋🏽d"), 5, 5}},
        {"over a backwards selection", {QStringLiteral("abcd"), 3, 1}, wave, {}, true, {QStringLiteral("a👋🏽d"), 5, 5}},
        {"no valid selection: at the end", {QStringLiteral("ab"), -1, -1}, flag, {}, true, {QStringLiteral("ab🇫🇷"), 6, 6}},
        {"one end invalid: at the end", {QStringLiteral("ab"), 0, -1}, flag, {}, true, {QStringLiteral("ab🇫🇷"), 6, 6}},
        {"past the limit", {nearlyFull, 9999, 9999}, flag, 10000, false, {nearlyFull, 9999, 9999}},
        {"within the limit over a selection", {nearlyFull, 0, 1}, flag, 10000, true,
         {flag + nearlyFull.mid(1), 4, 4}},
        {"exactly at the limit", {nearlyFull.left(9998), 9998, 9998}, flag, 10000, true,
         {nearlyFull.left(9998) + flag, 10002, 10002}},
        {"no limit", {nearlyFull, 9999, 9999}, family, {}, true, {nearlyFull + family, 10007, 10007}},
    };
    for (const auto &one : cases) {
        // The edit is made in place, so each case works on a copy; after a refusal the text and
        // selection must be as before.
        Value value = one.before;
        EXPECT_EQ(EmojiPanelEditing::insertEmoji(value, one.emoji, one.limit), one.inserted) << one.name;
        EXPECT_EQ(value, one.after) << one.name;
    }
}

// With a selection only the selected range goes, so 1 to 6 in a, flag, b, c removes the flag's 4
// units and the b. With a bare caret one whole visible character goes, and an invalid selection
// counts as a caret at the end.
TEST(EmojiPanelEditing, DeletesAWholeCharacterOrTheSelection) {
    const struct {
        const char *name;
        Value before;
        Value after;
    } cases[] = {
        {"a flag goes whole", {QStringLiteral("a") + flag, 5, 5}, {QStringLiteral("a"), 1, 1}},
        {"a joined family goes whole", {family + QStringLiteral("b"), 8, 8}, {QStringLiteral("b"), 0, 0}},
        {"a skin tone goes with its hand", {wave, 4, 4}, {QString(), 0, 0}},
        {"a letter", {QStringLiteral("abc"), 2, 2}, {QStringLiteral("ac"), 1, 1}},
        {"at the start nothing changes", {QStringLiteral("abc"), 0, 0}, {QStringLiteral("abc"), 0, 0}},
        {"exactly the range", {QStringLiteral("a") + flag + QStringLiteral("bc"), 1, 6}, {QStringLiteral("ac"), 1, 1}},
        {"no valid selection: from the end", {QStringLiteral("ab") + flag, -1, 2}, {QStringLiteral("ab"), 2, 2}},
    };
    for (const auto &one : cases) {
        Value value = one.before;
        EmojiPanelEditing::deleteBeforeCursor(value);
        EXPECT_EQ(value, one.after) << one.name;
    }
}

TEST(EmojiPanelEditing, EditsRealFieldsLikeTheUser) {
    QPlainTextEdit plain;
    plain.setPlainText(QStringLiteral("hi there"));
    QTextCursor cursor = plain.textCursor();
    // The first call sets the anchor and the second moves only the position, so the selection runs
    // from 2 to 8 and covers everything after "hi".
    cursor.setPosition(2);
    cursor.setPosition(8, QTextCursor::KeepAnchor);
    // textCursor() returns a copy, so the selection takes effect only once it is set back.
    plain.setTextCursor(cursor);
    int changes = 0;
    QObject::connect(&plain, &QPlainTextEdit::textChanged, [&] { ++changes; });
    EXPECT_TRUE(EmojiPanelEditing::insertEmoji(&plain, flag));
    EXPECT_EQ(plain.toPlainText(), QStringLiteral("hi🇫🇷"));
    EXPECT_EQ(plain.textCursor().position(), 6);
    // More than zero and not exactly one, since replacing a selection may signal more than one
    // change.
    EXPECT_GT(changes, 0);
    EmojiPanelEditing::deleteBeforeCursor(&plain);
    EXPECT_EQ(plain.toPlainText(), QStringLiteral("hi"));
    // Undo works only if the edits went through the document's history; setting the whole text
    // anew would have cleared it.
    plain.undo();
    EXPECT_EQ(plain.toPlainText(), QStringLiteral("hi🇫🇷"));

    QLineEdit line(QStringLiteral("caption"));
    line.setCursorPosition(3);
    // The 7 letters and the family's 5 code points make 12, over the limit of 10, while the hand
    // makes 9 and fits.
    EXPECT_FALSE(EmojiPanelEditing::insertEmoji(&line, family, 10));
    EXPECT_EQ(line.text(), QStringLiteral("caption"));
    EXPECT_TRUE(EmojiPanelEditing::insertEmoji(&line, wave, 10));
    EXPECT_EQ(line.text(), QStringLiteral("cap👋🏽tion"));
    // The caret moves from 3 by the hand's 4 units, and the backspace brings it back to 3.
    EXPECT_EQ(line.cursorPosition(), 7);
    EmojiPanelEditing::deleteBeforeCursor(&line);
    EXPECT_EQ(line.text(), QStringLiteral("caption"));
    EXPECT_EQ(line.cursorPosition(), 3);
}

}  // namespace
