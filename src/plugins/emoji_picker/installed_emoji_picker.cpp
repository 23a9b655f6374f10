#include "installed_emoji_picker.h"

#include "emoji_picker_view.h"
#include "emoji_recents.h"

InstalledEmojiPicker::InstalledEmojiPicker(const QString &recentsPath)
    : _recents(std::make_shared<EmojiRecents>(recentsPath)) {}

QWidget *InstalledEmojiPicker::createView(const EmojiPickerConfig &config, EmojiPickerEvents events, QWidget *parent) {
    return new EmojiPickerView(config, std::move(events), _recents, parent);
}

QStringList InstalledEmojiPicker::recentEmoji() const { return _recents->list(); }
