/*
 * Tells a user that the account is restricted, in a bar that opens a page with the reason, the end
 * and a way to contest it. The bar is built from a restriction passed in and keeps its text, while
 * the page reads the current one from the shared KitState. The page builds its frame once and then
 * refills only its body whenever that state changes. Contesting runs through a callback shared by
 * the whole process, which setContactTeam must have set before a tap on that row has an effect.
 */
#include "widgets/restriction.h"
#include "widgets/text_label.h"

#include "l10n/l10n.h"
#include "toolkit/icons.h"
#include "toolkit/overlay_host.h"
#include "toolkit/theme.h"
#include "widgets/buttons.h"
#include "widgets/common.h"
#include "widgets/elided_label.h"
#include "widgets/formatters.h"
#include "widgets/kit_state.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::OverlayHost;
using toolkit::TextStyle;
using toolkit::Theme;

namespace {

// A static inside a function is created at first use, so the callback can be set at any moment of
// startup. It starts empty, and callers must test it.
RestrictionPage::ContactTeam &contactTeam() {
    static RestrictionPage::ContactTeam open;
    return open;
}

QLabel *iconLabel(const QString &name, const QColor &color, int size = 24) {
    auto *label = new QLabel;
    // The icon is drawn and fixed at the same size, so a layout can neither stretch nor squeeze
    // it.
    label->setPixmap(toolkit::icon(name, color, size).pixmap(size, size));
    label->setFixedSize(size, size);
    return label;
}


// One row of the page's card: an icon, a title and a subtitle.
QWidget *cardRow(const QString &icon, const QString &title, const QString &subtitle, bool chevron = false) {
    const Theme &theme = Theme::current();
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(16);
    // The 16 px margin, the 24 px icon and the 16 px spacing put the texts at 56 px, the indent
    // passed to the dividers; change them together.
    layout->addWidget(iconLabel(icon, theme.color(ColorRole::onSurfaceVariant)), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(plainTextLabel(title, TextStyle::bodyLarge, ColorRole::onSurface));
    texts->addWidget(plainTextLabel(subtitle, TextStyle::bodyMedium, ColorRole::onSurfaceVariant));
    layout->addLayout(texts, 1);
    if (chevron)
        layout->addWidget(iconLabel(QStringLiteral("chevron_right"), theme.color(ColorRole::onSurfaceVariant)));
    return row;
}

// A row that reacts to clicks.
class TappableRow : public QWidget {
public:
    // The layout makes the row the parent of the content, which is then deleted with it.
    TappableRow(QWidget *content, std::function<void()> onTap) : _onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        // Qt sends the release to the widget that was pressed, even when the pointer has left it;
        // testing the position lets the user drag away to cancel.
        if (rect().contains(event->position().toPoint()))
            _onTap();
    }

private:
    std::function<void()> _onTap;
};

// Returns a holder around the 1 px line, because the indent has to come from the holder's layout:
// a widget's own margins do not shorten its background.
QFrame *divider(int indent) {
    auto *line = new QFrame;
    line->setFixedHeight(1);
    line->setContentsMargins(indent, 0, 0, 0);
    // A plain widget paints its palette's window colour only with this set.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, Theme::current().color(ColorRole::outlineVariant));
    line->setPalette(palette);
    auto *holder = new QFrame;
    auto *layout = new QHBoxLayout(holder);
    layout->setContentsMargins(indent, 0, 0, 0);
    layout->addWidget(line);
    return holder;
}

// A card of rows on the surface-container colour.
class SectionCard : public QWidget {
public:
    SectionCard() { setAttribute(Qt::WA_StyledBackground, false); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::current().color(ColorRole::surfaceContainer));
        painter.drawRoundedRect(QRectF(rect()), 16, 16);
    }
};

} // namespace

// Turns a known reason into its translation: "spam" looks up "restriction_spam". Any other text is
// returned as it came, so a new reason needs both an entry in the list and a translated text.
QString restrictionReasonText(const QLocale &locale, const QString &reason) {
    static const QStringList known{QStringLiteral("spam"), QStringLiteral("harassment"), QStringLiteral("impersonation"),
                                   QStringLiteral("illegal"), QStringLiteral("abuse")};
    return known.contains(reason) ? l10n::tr(locale, QStringLiteral("restriction_") + reason) : reason;
}

QString restrictionText(const QLocale &locale, const Restriction &restriction) {
    // The date and the time are joined first and fill the single "date" place of the banner text.
    const QString end = numericDate(restriction.until) + QStringLiteral(", ") + formatTime(locale, restriction.until);
    return l10n::tr(locale, QStringLiteral("restriction_banner"), {{QStringLiteral("date"), end}});
}

// Ends when the page is closed, or at once when there is no overlay host for the context. The
// context serves only to find the host and is not used after the wait.
QCoro::Task<> openRestriction(QWidget *context) {
    OverlayHost *host = OverlayHost::of(context);
    if (!host)
        co_return;
    const OverlayHost::Options options{OverlayHost::Kind::page, {}, nullptr};
    co_await host->show(new RestrictionPage, options);
}

RestrictionBar::RestrictionBar(const Restriction &restriction, QWidget *parent) : QWidget(parent) {
    const Theme &theme = Theme::current();
    setObjectName(QStringLiteral("restriction-bar"));
    setCursor(Qt::PointingHandCursor);
    // The text is made once, here; a changed restriction needs a new bar.
    const QString text = restrictionText(locale(), restriction);
    setAccessibleName(text);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 12, 12, 12);
    layout->setSpacing(12);
    layout->addWidget(iconLabel(QStringLiteral("do_not_disturb_on"), theme.color(ColorRole::error)));
    auto *label = new ElidedLabel(text);
    // The text may wrap to a second line before it is cut.
    label->setMaxLines(2);
    label->setFont(theme.font(TextStyle::bodyMedium));
    label->setColor(theme.color(ColorRole::onSurface));
    layout->addWidget(label, 1);
    layout->addWidget(iconLabel(QStringLiteral("chevron_right"), theme.color(ColorRole::onSurfaceVariant)));
    // As high as its two lines need at its width.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void RestrictionBar::paintEvent(QPaintEvent *) {
    QPainter(this).fillRect(rect(), Theme::current().color(ColorRole::surfaceContainer));
}

void RestrictionBar::mouseReleaseEvent(QMouseEvent *event) {
    // As on the page's tappable row, a release outside the bar cancels the tap. The task is not
    // awaited: it starts at once and runs on after its handle is dropped.
    if (rect().contains(event->position().toPoint()))
        openRestriction(this);
}

// Replaces the callback for the whole process. Pages look it up at the tap, so one that is already
// open uses the new callback too.
void RestrictionPage::setContactTeam(ContactTeam open) { contactTeam() = std::move(open); }

RestrictionPage::RestrictionPage(QWidget *parent) : QWidget(parent) {
    const Theme &theme = Theme::current();
    setObjectName(QStringLiteral("restriction-page"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new QWidget;
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(4, 8, 16, 8);
    auto *back = new QToolButton;
    back->setObjectName(QStringLiteral("restriction-back"));
    back->setIcon(toolkit::icon(QStringLiteral("arrow_back"), theme.color(ColorRole::onSurface)));
    back->setIconSize(QSize(24, 24));
    back->setAutoRaise(true);
    back->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 8px; }"));
    back->setToolTip(l10n::tr(locale(), QStringLiteral("back")));
    back->setAccessibleName(back->toolTip());
    // The back button ends the overlay with an empty value, and the wait in openRestriction goes
    // on.
    connect(back, &QToolButton::clicked, this, [this] { OverlayHost::finish(this, {}); });
    barLayout->addWidget(back);
    barLayout->addWidget(plainTextLabel(l10n::tr(locale(), QStringLiteral("restriction_title")), TextStyle::titleLarge,
                                ColorRole::onSurface),
                         1);
    layout->addWidget(bar);

    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The holder follows the width of the view, so the texts wrap; the page scrolls only up and
    // down.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *holder = new QWidget;
    holder->setAutoFillBackground(false);
    auto *holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(16, 8, 16, 24);
    _body = new QWidget;
    holderLayout->addWidget(new PageBody(_body, 720));
    // The stretch takes the spare height, so a short body stays at the top.
    holderLayout->addStretch(1);
    scroll->setWidget(holder);
    layout->addWidget(scroll, 1);
    // A layout built with a widget as its parent installs itself there. It must exist before the
    // first rebuild, which casts it back to a QVBoxLayout.
    new QVBoxLayout(_body);
    _body->layout()->setContentsMargins(0, 0, 0, 0);
    // Without a state the page still opens and shows the text for a restriction that is over. With
    // the page as receiver, the connection ends when the page is destroyed.
    if (KitState *state = KitState::current())
        connect(state, &KitState::changed, this, &RestrictionPage::rebuild);
    rebuild();
}

// Empties the body and fills it again from the current state; the constructor calls it once and
// every change of the state calls it again. No pointer to a widget in the body may be kept across
// a call.
void RestrictionPage::rebuild() {
    auto *layout = static_cast<QVBoxLayout *>(_body->layout());
    // takeAt hands the item over, and deleting an item does not delete its widget, so both are
    // deleted here. The loop takes index 0 until nothing is left.
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const Theme &theme = Theme::current();
    const QLocale locale = this->locale();
    const KitState *state = KitState::current();
    // A missing state and a state without a restriction are handled alike.
    const std::optional<Restriction> restriction = state ? state->restriction() : std::nullopt;
    if (!restriction) {
        auto *over = plainTextLabel(l10n::tr(locale, QStringLiteral("restriction_over")), TextStyle::bodyLarge, ColorRole::onSurface);
        over->setObjectName(QStringLiteral("restriction-over"));
        layout->addWidget(over);
        // If the restriction ends while the page is open, the page stays and this text replaces
        // the card.
        return;
    }
    auto *header = new QWidget;
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(4, 8, 4, 16);
    headerLayout->setSpacing(16);
    // Aligned to the top, the icon stays beside the first line when the intro wraps.
    headerLayout->addWidget(iconLabel(QStringLiteral("do_not_disturb_on"), theme.color(ColorRole::error), 32), 0, Qt::AlignTop);
    headerLayout->addWidget(plainTextLabel(l10n::tr(locale, QStringLiteral("restriction_intro")), TextStyle::bodyMedium,
                                   ColorRole::onSurfaceVariant),
                            1);
    layout->addWidget(header);

    auto *card = new SectionCard;
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(0, 4, 0, 4);
    cardLayout->setSpacing(0);
    cardLayout->addWidget(cardRow(QStringLiteral("gavel"), l10n::tr(locale, QStringLiteral("restriction_reason")),
                                  restrictionReasonText(locale, restriction->reason)));
    cardLayout->addWidget(divider(56));
    cardLayout->addWidget(cardRow(QStringLiteral("event"), l10n::tr(locale, QStringLiteral("restriction_end")),
                                  numericDate(restriction->until) + QStringLiteral(", ") + formatTime(locale, restriction->until)));
    cardLayout->addWidget(divider(56));
    auto *contest = new TappableRow(cardRow(QStringLiteral("sticky_note_2"), l10n::tr(locale, QStringLiteral("restriction_contest")),
                                            l10n::tr(locale, QStringLiteral("restriction_contest_sub")), true),
                                    [this] {
                                        // Looked up at the tap and not when the row is built. With
                                        // no callback set, the tap does nothing.
                                        if (contactTeam())
                                            contactTeam()(this, QStringLiteral("appeal"));
                                    });
    contest->setObjectName(QStringLiteral("restriction-contact"));
    cardLayout->addWidget(contest);
    layout->addWidget(card);
}
