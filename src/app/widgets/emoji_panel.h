#pragma once

#include "platform/emoji_picker.h"
#include "toolkit/theme.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

// The emoji picker bound to a text field (a QLineEdit or a QPlainTextEdit):
// a chosen emoji goes in at the field's cursor (refused past the maximum
// length, in code points) and the field takes the focus; the backspace
// button deletes before the cursor. Its columns follow its width: one per 46
// px, 7 to 16.
class EmojiPanel : public QWidget {
    Q_OBJECT
public:
    struct Options {
        EmojiCategory startCategory = EmojiCategory::recent;
        std::optional<qsizetype> maxLength;
        int height = 290;
        // The colours it is shown in; the application's theme when none.
        std::optional<toolkit::Theme> theme;
        // Told after each emoji that went in.
        std::function<void()> onInserted;
        // Carries out each of the panel's changes of the field (by default at once): lets a field that tells
        // the user's typing apart mark them as not typed.
        std::function<void(const std::function<void()> &change)> applyChange;
    };

    EmojiPanel(QWidget *field, Options options, QWidget *parent = nullptr);

    // The panel's height for a window: 320 px from 600 px wide, else 290, at most 45 % of its height.
    static int heightFor(const QSize &window);
    // Columns for a panel width.
    static int columnsFor(int width);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild(int columns);
    void change(const std::function<void()> &change);

    QPointer<QWidget> _field;
    Options _options;
    QWidget *_picker = nullptr;
    int _columns = 0;
};

// The dark theme a panel over a dark page is shown in: the application's
// theme when it is dark, else a dark theme seeded with its primary colour.
toolkit::Theme darkPanelTheme(const toolkit::Theme &application);

// Whether an on-screen keyboard leaves less than 240 px above it (`bottomInset`
// is the height it covers; none on a desktop without one).
bool crampedByKeyboard(int windowHeight, int bottomInset);

// The tab an emoji panel opens on: smileys while no emoji was used yet, else the recent ones.
EmojiCategory emojiStartCategory();
