/*
 * Hosts the platform's emoji picker and turns its events into edits of a text field. A resize
 * works out the column count and, when that differs, recreates the picker with new callbacks.
 * Those callbacks pass their edits through change(), so the owner can wrap them with
 * `applyChange`. The field is held by a QPointer because it may be destroyed before the panel.
 */
#include "widgets/emoji_panel.h"

#include "widgets/emoji_panel_editing.h"
#include "widgets/emoji_picker_config.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {

constexpr int columnWidth = 46;
constexpr int fewestColumns = 7;
constexpr int mostColumns = 16;
constexpr int roomAboveKeyboard = 240;

}  // namespace

EmojiPanel::EmojiPanel(QWidget *field, Options options, QWidget *parent)
    : QWidget(parent), _field(field), _options(std::move(options)) {
    setObjectName(QStringLiteral("emoji-panel"));
    setFixedHeight(_options.height);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
}

int EmojiPanel::heightFor(const QSize &window) {
    const int preferred = window.width() >= 600 ? 320 : 290;
    // A window of 800 by 600 prefers 320 but gets min(320, 270) = 270.
    return std::min(preferred, int(window.height() * 0.45));
}

// A width of 400 gives 400 / 46 = 8 columns; 200 gives 4, raised to 7, and 1000 gives 21, cut to
// 16.
int EmojiPanel::columnsFor(int width) { return std::clamp(width / columnWidth, fewestColumns, mostColumns); }

void EmojiPanel::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // `_columns` starts at 0, which columnsFor() can't return, so the first resize builds the
    // picker. Later ones rebuild only when the count changes.
    if (const int columns = columnsFor(width()); columns != _columns)
        rebuild(columns);
}

void EmojiPanel::rebuild(int columns) {
    EmojiPicker *platform = emojiPicker();
    // Leaving before `_columns` is stored means a later resize tries again.
    if (!platform)
        return;
    _columns = columns;
    EmojiCategory category = _options.startCategory;
    delete _picker;
    EmojiPickerEvents events;
    events.chosen = [this](const QString &emoji) {
        bool inserted = false;
        // The edit writes to the local `inserted` by reference, so `applyChange` has to run it
        // before returning, not queue it. If the field is gone both casts give null and `inserted`
        // stays false.
        change([&] {
            if (auto *plain = qobject_cast<QPlainTextEdit *>(_field.data()))
                inserted = EmojiPanelEditing::insertEmoji(plain, emoji, _options.maxLength);
            else if (auto *line = qobject_cast<QLineEdit *>(_field.data()))
                inserted = EmojiPanelEditing::insertEmoji(line, emoji, _options.maxLength);
        });
        if (inserted && _options.onInserted)
            _options.onInserted();
        if (_field)
            _field->setFocus();
    };
    events.backspace = [this] {
        change([this] {
            if (auto *plain = qobject_cast<QPlainTextEdit *>(_field.data()))
                EmojiPanelEditing::deleteBeforeCursor(plain);
            else if (auto *line = qobject_cast<QLineEdit *>(_field.data()))
                EmojiPanelEditing::deleteBeforeCursor(line);
        });
    };
    _picker = platform->createView(emojiPickerConfig(this, _options.theme ? *_options.theme : toolkit::Theme::current(), columns,
                                                      _options.height, true, category), events, this);
    layout()->addWidget(_picker);
}

void EmojiPanel::change(const std::function<void()> &change) {
    if (_options.applyChange)
        _options.applyChange(change);
    else
        change();
}

toolkit::Theme darkPanelTheme(const toolkit::Theme &application) {
    if (application.dark())
        return application;
    const toolkit::ColorScheme scheme = toolkit::ColorScheme::fromSeed(application.scheme()[toolkit::ColorRole::primary],
                                                                     true, toolkit::SchemeVariant::TonalSpot);
    return toolkit::Theme(scheme, application.reduceMotion());
}

bool crampedByKeyboard(int windowHeight, int bottomInset) {
    // With a 700 px window and a 500 px keyboard, 200 px remain, which is below 240 and so
    // cramped. Without a keyboard even a small window isn't.
    return bottomInset > 0 && windowHeight - bottomInset < roomAboveKeyboard;
}

EmojiCategory emojiStartCategory() {
    const EmojiPicker *platform = emojiPicker();
    return platform && !platform->recentEmoji().isEmpty() ? EmojiCategory::recent : EmojiCategory::smileys;
}
