#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QWidget;

// The tabs of the emoji picker, in the order of its category bar.
enum class EmojiCategory { recent, smileys, animals, food, activities, travel, objects, symbols, flags };

// How one emoji picker view looks and behaves.
struct EmojiPickerConfig {
    int columns = 9;
    int height = 420;
    bool backspace = false;
    EmojiCategory initialCategory = EmojiCategory::recent;
    // The interface language ("en", "de", "fr", "it"): the names that search finds.
    QString language = QStringLiteral("en");
    int emojiSize = 28;
    int recentLimit = 28;
    int categoryBarHeight = 46;
    int indicatorMs = 300;
    QColor background;  // grid, category bar, bottom bar and search view
    QColor accent;      // indicator and selected tab
    QColor icon;        // other tabs, buttons and the empty recent text
    QColor divider;
    QString noRecentText;
    QString searchHint;
    QString searchLabel;     // the search button
    QString backspaceLabel;  // the backspace button
    QString closeSearchLabel;
    QString skinToneLabel;   // the skin-tone chooser
    // Accessible names of the tabs, in EmojiCategory order.
    QStringList categoryLabels;
};

// What the emoji picker view reports.
struct EmojiPickerEvents {
    std::function<void(const QString &emoji)> chosen;
    std::function<void()> backspace;
};

// The platform's emoji picker (a plug-in): views of the whole emoji set and
// the list of recently used emoji that they share.
class EmojiPicker {
public:
    virtual ~EmojiPicker() = default;
    // A new view under `parent`; choosing an emoji in it also puts it first among the recent ones.
    virtual QWidget *createView(const EmojiPickerConfig &config, EmojiPickerEvents events, QWidget *parent) = 0;
    // The recently used emoji, the latest first.
    virtual QStringList recentEmoji() const = 0;
};

// The emoji picker plug-in's facility, installed by the host; none at first.
void installEmojiPicker(std::shared_ptr<EmojiPicker> picker);
// The installed picker, or none on a system without it.
EmojiPicker *emojiPicker();
