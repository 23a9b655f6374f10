#pragma once

#include <QString>

#include <optional>

class QLineEdit;
class QPlainTextEdit;

// Changing a text field from an emoji panel: inserting an emoji at the
// cursor, and deleting what lies before it. Positions count UTF-16 units like
// the field's selection; limits count Unicode code points.
namespace EmojiPanelEditing {

// A field's text and selection; a negative end means no valid selection.
struct Value {
    QString text;
    int selectionStart = -1;
    int selectionEnd = -1;

    bool operator==(const Value &) const = default;
};

// The selection to work on: the field's when both its ends are valid, else a caret at the end of the text.
Value _selection(const Value &value);

// Replaces the selection (or inserts at the caret) by the emoji, the caret
// right after it; refuses, changing nothing, when the text would pass the limit.
bool insertEmoji(Value &value, const QString &emoji, std::optional<qsizetype> limit = std::nullopt);
// Removes the selection, or the whole user-perceived character before the
// caret (a flag or a joined emoji goes in one step); nothing at the start.
void deleteBeforeCursor(Value &value);

// The same on a field, as the user's own edit (the field's undo and change signals follow).
bool insertEmoji(QPlainTextEdit *field, const QString &emoji, std::optional<qsizetype> limit = std::nullopt);
void deleteBeforeCursor(QPlainTextEdit *field);
bool insertEmoji(QLineEdit *field, const QString &emoji, std::optional<qsizetype> limit = std::nullopt);
void deleteBeforeCursor(QLineEdit *field);

}  // namespace EmojiPanelEditing
