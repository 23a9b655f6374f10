#pragma once

#include "platform/emoji_picker.h"

#include <memory>

class EmojiRecents;

// The emoji picker over the installed Unicode data, with one recent list for all its views.
class InstalledEmojiPicker final : public EmojiPicker {
public:
    explicit InstalledEmojiPicker(const QString &recentsPath);

    // Reads the emoji data and the names in the desktop's language on a worker thread, so that the first
    // picker opens without the wait (a second or more without optimisation).
    static void preload();

    QWidget *createView(const EmojiPickerConfig &config, EmojiPickerEvents events, QWidget *parent) override;
    QStringList recentEmoji() const override;

private:
    std::shared_ptr<EmojiRecents> _recents;
};
