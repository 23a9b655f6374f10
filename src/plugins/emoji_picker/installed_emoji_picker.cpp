#include "installed_emoji_picker.h"

#include "emoji_catalog.h"
#include "emoji_names.h"
#include "emoji_picker_view.h"
#include "emoji_recents.h"

#include <QLocale>
#include <QThreadPool>

InstalledEmojiPicker::InstalledEmojiPicker(const QString &recentsPath)
    : _recents(std::make_shared<EmojiRecents>(recentsPath)) {}

void InstalledEmojiPicker::preload() {
    // The interface speaks the desktop's language unless the person chose
    // another one; the names of another language are read when a picker first
    // asks for them.
    const QString language = QLocale::system().name().left(2);
    QThreadPool::globalInstance()->start([language] {
        EmojiCatalog::installed();
        EmojiNames::installed(language);
    });
}

QWidget *InstalledEmojiPicker::createView(const EmojiPickerConfig &config, EmojiPickerEvents events, QWidget *parent) {
    return new EmojiPickerView(config, std::move(events), _recents, parent);
}

QStringList InstalledEmojiPicker::recentEmoji() const { return _recents->list(); }
