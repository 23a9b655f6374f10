/*
 * Shows the quick reactions as a row of round cells below a switch for the automatic choice. Both
 * modes draw the same list, frequentReactions() cut to six, and the mode follows from whether the
 * device stores a list. Turning the switch off stores the emoji on show, and turning it on clears
 * the stored list. A click on a cell starts replace(), which waits for an emoji and stores the
 * changed list, so picking one also ends the automatic mode.
 */
#include "screens/settings/chats/quick_reactions_page.h"

#include "api/detached.h"
#include "screens/settings/settings_rows.h"
#include "state/app_state.h"
#include "state/device_settings.h"
#include "toolkit/emoji_glyphs.h"
#include "toolkit/theme.h"
#include "widgets/pick_emoji.h"
#include "widgets/settings_parts.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>

using toolkit::ColorRole;
using toolkit::Theme;

namespace {

constexpr int kReactionCount = 6;
constexpr int kEmojiSize = 24;

// A round cell with one reaction, faded while the choice is automatic.
class ReactionCell : public QAbstractButton {
public:
    ReactionCell(const QString &emoji, int position, bool faded) : _faded(faded) {
        setObjectName(QStringLiteral("reaction-%1").arg(position));
        setText(emoji);
        setAccessibleName(emoji);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setMinimumSize(36, 36);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override { return {48, 48}; }
    bool hasHeightForWidth() const override { return false; }

protected:
    void paintEvent(QPaintEvent *) override {
        const Theme &theme = Theme::current();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(_faded ? 0.7 : 1.0);
        // The 2 taken off leave a pixel on each side for the outer half of the focus ring. A cell
        // of 60 by 48 gets a circle of 46 that starts at 7, 1.
        const qreal side = std::min(width(), height()) - 2;
        const QRectF circle(QPointF(width() / 2.0 - side / 2, height() / 2.0 - side / 2), QSizeF(side, side));
        painter.setBrush(theme.color(ColorRole::surfaceContainerHighest));
        painter.setPen(hasFocus() ? QPen(theme.color(ColorRole::primary), 2) : Qt::NoPen);
        painter.drawEllipse(circle);
        toolkit::emoji_glyphs::drawCentred(painter, circle, text(), kEmojiSize);
    }

private:
    bool _faded;
};

} // namespace

QStringList withReaction(QStringList reactions, int position, const QString &emoji) {
    // Trades places when the emoji is already in the list: putting C at 0 in A, B, C first writes
    // A to place 2 and then C to place 0, giving C, B, A. The old place must be filled before
    // `position` is overwritten. `position` has to be a valid index; it is not checked here.
    const qsizetype before = reactions.indexOf(emoji);
    if (before >= 0 && before != position)
        reactions[before] = reactions[position];
    reactions[position] = emoji;
    return reactions;
}

QuickReactionsPage::QuickReactionsPage(AppState &state, QWidget *parent)
    : LiveSettingsPage(state, QStringLiteral("quick_reactions"), {}, parent) {
    setObjectName(QStringLiteral("quick-reactions-page"));
    rebuild();
}

QList<QWidget *> QuickReactionsPage::content() {
    // mid() returns fewer when the list is shorter than six, and the row then has fewer cells.
    const QStringList shown = state().frequentReactions().mid(0, kReactionCount);
    const bool automatic = !state().device().quickReactions().has_value();
    SettingsRow::Options options{.icon = QStringLiteral("auto_awesome"),
                                 .title = text(QStringLiteral("quick_reactions_auto")),
                                 .subtitle = text(QStringLiteral("quick_reactions_auto_desc"))};
    // Switching to an own list starts from the emoji that were on show when the row was built, so
    // the cells keep their content.
    SettingsRow *mode = switchRow(options, automatic, QStringLiteral("reactions-auto"), [this, shown](bool on) {
        if (on)
            state().device().setQuickReactions(std::nullopt);
        else
            state().device().setQuickReactions(shown);
    });
    return {new SettingsHeader(QStringLiteral("add_reaction"), std::nullopt, {}, text(QStringLiteral("quick_reactions_intro"))),
            new SettingsCard({mode, cells(shown, automatic)}),
            new SettingsNote(text(QStringLiteral("quick_reactions_note")))};
}

QWidget *QuickReactionsPage::cells(const QStringList &shown, bool automatic) {
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(16, 12, 16, 12);
    line->setSpacing(8);
    for (int position = 0; position < shown.size(); ++position) {
        auto *cell = new ReactionCell(shown[position], position, automatic);
        // The handler keeps the position and not the emoji, because replace() reads the list again
        // when it starts.
        connect(cell, &QAbstractButton::clicked, this, [this, position] {
            runDetached(replace(position), lcSettingsPages(), "quick reactions: ");
        });
        line->addWidget(cell, 1);
    }
    return row;
}

QCoro::Task<> QuickReactionsPage::replace(int position) {
    // The page can be destroyed while the picker is open; the guarded pointer then turns null, and
    // it must be tested before state() is used again.
    QPointer<QuickReactionsPage> self(this);
    const QStringList shown = state().frequentReactions().mid(0, kReactionCount);
    const std::optional<QString> emoji = co_await pickEmoji(this);
    // The list may have become shorter since the cells were built, so the position is checked
    // before withReaction indexes with it.
    if (!emoji || !self || position >= shown.size())
        co_return;
    state().device().setQuickReactions(withReaction(shown, position, *emoji));
}
