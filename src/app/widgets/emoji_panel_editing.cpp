/*
 * Computes emoji insertions and deletions as small edits, then applies them to a plain Value or to
 * a live field. valueOf() takes a snapshot of the field, insertion() or deletion() decides on an
 * Edit or refuses, and replace() or apply() carries it out. Because the decision code is shared,
 * both field types and the plain value follow the same rules.
 */
#include "widgets/emoji_panel_editing.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBoundaryFinder>
#include <QTextCursor>

namespace EmojiPanelEditing {
namespace {

qsizetype codePoints(QStringView text) {
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair counts as one code point and a lone surrogate also counts as one, so
        // malformed text still gives a count.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        ++count;
    }
    return count;
}

Value valueOf(const QPlainTextEdit *field) {
    const QTextCursor cursor = field->textCursor();
    return {field->toPlainText(), cursor.selectionStart(), cursor.selectionEnd()};
}

Value valueOf(const QLineEdit *field) {
    // QLineEdit reports a selection start of -1 when nothing is selected, so the caret position
    // has to stand in for both ends.
    if (field->hasSelectedText()) {
        const int start = field->selectionStart();
        return {field->text(), start, start + int(field->selectedText().size())};
    }
    return {field->text(), field->cursorPosition(), field->cursorPosition()};
}

// Puts `replacement` over [start, end) of the field's text, the caret after it.
void replace(QPlainTextEdit *field, int start, int end, const QString &replacement) {
    QTextCursor cursor = field->textCursor();
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.insertText(replacement);
    // textCursor() returns a copy, so the field's own caret moves only once the copy is set back.
    field->setTextCursor(cursor);
}

void replace(QLineEdit *field, int start, int end, const QString &replacement) {
    // A zero length selects nothing and just places the caret, so the same two calls serve plain
    // insertion, replacement and deletion.
    field->setSelection(start, end - start);
    field->insert(replacement);
}

// One change of a text: [start, end) replaced.
struct Edit {
    int start = 0;
    int end = 0;
    QString replacement;
};

void apply(Value &value, const Edit &edit) {
    const int caret = edit.start + int(edit.replacement.size());
    value = {QString(value.text).replace(edit.start, edit.end - edit.start, edit.replacement), caret, caret};
}

}  // namespace

Value _selection(const Value &value) {
    const int size = int(value.text.size());
    // One bad end discards the whole selection: in a text of 5 units, (2, 9) becomes a caret at 5.
    // Valid ends in reverse order, such as (4, 1), are swapped to (1, 4).
    if (value.selectionStart < 0 || value.selectionEnd < 0 || value.selectionStart > size || value.selectionEnd > size)
        return {value.text, size, size};
    return {value.text, std::min(value.selectionStart, value.selectionEnd),
            std::max(value.selectionStart, value.selectionEnd)};
}

namespace {

std::optional<Edit> insertion(const Value &value, const QString &emoji, std::optional<qsizetype> limit) {
    const Value s = _selection(value);
    const QStringView selected = QStringView(s.text).mid(s.selectionStart, s.selectionEnd - s.selectionStart);
    // Selected text is about to go, so it doesn't count. With 10 code points, 2 of them selected,
    // and a limit of 10, a one-point emoji gives 10 + 1 - 2 = 9 and fits. A joined emoji counts
    // every code point it is made of.
    if (limit && codePoints(s.text) + codePoints(emoji) - codePoints(selected) > *limit)
        return std::nullopt;
    return Edit{s.selectionStart, s.selectionEnd, emoji};
}

std::optional<Edit> deletion(const Value &value) {
    const Value s = _selection(value);
    if (s.selectionStart != s.selectionEnd)
        return Edit{s.selectionStart, s.selectionEnd, {}};
    if (s.selectionStart == 0)
        return std::nullopt;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s.text);
    finder.setPosition(s.selectionStart);
    // For "a" followed by a flag of 4 UTF-16 units, a caret at 5 steps back to 1 and removes [1,
    // 5). The finder returns -1 when there is no earlier boundary, which max() turns into the
    // start of the text.
    return Edit{int(std::max<qsizetype>(0, finder.toPreviousBoundary())), s.selectionEnd, {}};
}

template <typename Field>
bool insertInto(Field *field, const QString &emoji, std::optional<qsizetype> limit) {
    const std::optional<Edit> edit = insertion(valueOf(field), emoji, limit);
    // Nothing is touched on a refusal, so the field gets no undo step or change signal.
    if (edit)
        replace(field, edit->start, edit->end, edit->replacement);
    return edit.has_value();
}

template <typename Field>
void deleteIn(Field *field) {
    if (const std::optional<Edit> edit = deletion(valueOf(field)))
        replace(field, edit->start, edit->end, edit->replacement);
}

}  // namespace

bool insertEmoji(Value &value, const QString &emoji, std::optional<qsizetype> limit) {
    const std::optional<Edit> edit = insertion(value, emoji, limit);
    if (edit)
        apply(value, *edit);
    return edit.has_value();
}

void deleteBeforeCursor(Value &value) {
    if (const std::optional<Edit> edit = deletion(value))
        apply(value, *edit);
}

bool insertEmoji(QPlainTextEdit *field, const QString &emoji, std::optional<qsizetype> limit) {
    return insertInto(field, emoji, limit);
}

void deleteBeforeCursor(QPlainTextEdit *field) { deleteIn(field); }

bool insertEmoji(QLineEdit *field, const QString &emoji, std::optional<qsizetype> limit) {
    return insertInto(field, emoji, limit);
}

void deleteBeforeCursor(QLineEdit *field) { deleteIn(field); }

}  // namespace EmojiPanelEditing
