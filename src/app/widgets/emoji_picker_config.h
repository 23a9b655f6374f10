#pragma once

#include "platform/emoji_picker.h"

class QWidget;
namespace toolkit {
class Theme;
}

// The one configuration of the emoji picker that every picker of the program
// shares: the given theme's colours, the interface language's names and
// texts, the given columns and height, the backspace button when asked for,
// and the tab to open on.
EmojiPickerConfig emojiPickerConfig(const QWidget *context, const toolkit::Theme &theme, int columns, int height,
                                    bool backspace = false, EmojiCategory initialCategory = EmojiCategory::recent);
