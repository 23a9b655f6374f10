#pragma once

#include <QString>
#include <Qt>

// The rules of the composer's text, apart from any widget.

// At most this many code points in a message.
inline constexpr qsizetype composerLimit = 10000;
// The counter shows from this many code points, in the warning colours from the second.
inline constexpr qsizetype composerCounterFrom = 1000;
inline constexpr qsizetype composerWarningFrom = 9500;

// Unicode scalar values in the text: a character outside the basic plane counts once.
qsizetype codePointCount(const QString &text);

// A text with its selection (UTF-16 positions; start == end for a caret).
struct ComposerText {
    QString text;
    int selectionStart = 0;
    int selectionEnd = 0;
    bool operator==(const ComposerText &) const = default;
};

// The limit on code points: a text within it passes; an edit that does not
// shorten a text already at or beyond it is refused (the old text stays);
// otherwise the first `limit` code points are kept with the caret at their end.
ComposerText limitCodePoints(const ComposerText &before, const ComposerText &after, qsizetype limit = composerLimit);

// The first letter of a message in upper case: when `armed` and the edit
// turns an empty text into text, its first user-perceived character is
// upper-cased. Any edit to a non-empty text disarms it.
ComposerText capitalizeFirstLetter(const ComposerText &before, const ComposerText &after, bool &armed);

// Both rules in the composer's order.
ComposerText applyComposerRules(const ComposerText &before, const ComposerText &after, bool &armed);

// The length counter above the composer.
struct ComposerCounter {
    bool shown = false;
    bool warning = false;
    QString text;  // "1000 / 10000"
    bool operator==(const ComposerCounter &) const = default;
};
ComposerCounter composerCounter(qsizetype codePoints);

// What a key press in the composer's field does: send the message, or
// nothing here (the field inserts its line break or handles the key).
enum class ComposerKey { pass, send };
ComposerKey composerKey(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat, bool enterSends);

// The text to send: without white space at either end.
inline QString composerPayload(const QString &text) { return text.trimmed(); }
