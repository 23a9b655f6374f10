#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

class QWidget;

// The full emoji picker over the window: a 420 px dialog with 9 columns when
// the window is at least 600 px wide, else a bottom sheet with 8 columns.
// Ends with the chosen emoji, or none when the user dismissed it (or the
// system has no picker).
QCoro::Task<std::optional<QString>> pickEmoji(QWidget *context);

// The picker's form for a window width.
struct EmojiPickerLayout {
    bool dialog = false;
    int columns = 0;
    int height = 0;
    bool operator==(const EmojiPickerLayout &) const = default;
};
EmojiPickerLayout emojiPickerLayout(int windowWidth);
