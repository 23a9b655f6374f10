#include "installed_emoji_picker.h"

#include "emoji_catalog.h"
#include "emoji_names.h"
#include "emoji_picker_view.h"
#include "emoji_recents.h"

#include <QThreadPool>

InstalledEmojiPicker::InstalledEmojiPicker(const QString &recentsPath)
    : _recents(std::make_shared<EmojiRecents>(recentsPath)) {}

void InstalledEmojiPicker::preload() {
    QThreadPool::globalInstance()->start([] {
        EmojiCatalog::installed();
        for (const char *language : {"en", "de", "fr", "it"})
            EmojiNames::installed(QString::fromLatin1(language));
    });
}

QWidget *InstalledEmojiPicker::createView(const EmojiPickerConfig &config, EmojiPickerEvents events, QWidget *parent) {
    return new EmojiPickerView(config, std::move(events), _recents, parent);
}

QStringList InstalledEmojiPicker::recentEmoji() const { return _recents->list(); }
