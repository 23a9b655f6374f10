/*
 * Frames a page body with navigation, warning banners and unread badges, as a side rail or a
 * floating bottom bar depending on the window size. State changes, resizes and bar toggles all
 * lead to rebuild(), which has two stages. The first compares a string describing the visible
 * content and recreates the navigation and banners only if it differs; the second recomputes the
 * geometry every time. The body is never recreated, so it keeps its own state while the parts
 * around it are replaced.
 */
#include "widgets/app_shell.h"

#include "api/detached.h"
#include "l10n/l10n.h"
#include "state/app_state_logging.h"
#include "state/app_state.h"
#include "toolkit/focus_ring.h"
#include "toolkit/accessibility.h"
#include "toolkit/color/legible.h"
#include "toolkit/icons.h"
#include "toolkit/motion.h"
#include "toolkit/router.h"
#include "toolkit/theme.h"
#include "widgets/avatar.h"
#include "widgets/count_badge.h"
#include "widgets/glass.h"
#include "widgets/restriction.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

namespace {

// Sets the alpha outright, replacing whatever alpha the colour already had.
QColor shellAlpha(QColor color, qreal alpha) {
    color.setAlphaF(alpha);
    return color;
}

// The label does more than name the tooltip's text: "nav_" plus the label is the key of the short
// caption, and the same label ends the button's object name. So "calls_title" also needs a
// translation "nav_calls_title" and gives "rail-calls_title" and "tab-calls_title".
struct Dest {
    ShellSection section;
    QString icon;
    QString selectedIcon;
    QString label;  // translation key
    QString route;
};

// The list order is the order on screen, for the rail and the tab bar alike.
const QList<Dest> &mainDestinations() {
    static const QList<Dest> destinations{
        {ShellSection::chats, QStringLiteral("chat_bubble_outline"), QStringLiteral("chat"), QStringLiteral("conversations"),
         QStringLiteral("/")},
        {ShellSection::calls, QStringLiteral("call"), QStringLiteral("call"), QStringLiteral("calls_title"),
         QStringLiteral("/calls")},
        {ShellSection::contacts, QStringLiteral("people_outline"), QStringLiteral("people"), QStringLiteral("contacts"),
         QStringLiteral("/contacts")},
    };
    return destinations;
}

// One destination of the rail or the tab bar: an icon in a stadium that is
// tinted when selected, an optional label below, a badge on the icon.
class NavButton : public QAbstractButton {
public:
    // The tooltip doubles as the accessible name because the caption may be empty. The checked
    // state tells assistive tools which page is current, but painting reads _selected, so a click
    // alone does not move the pill: that takes a newly built button.
    NavButton(const QString &icon, const QString &label, const QString &tooltip, bool selected, int badge,
              bool glass, QWidget *parent)
        : QAbstractButton(parent), _icon(icon), _selected(selected), _badge(badge), _glass(glass) {
        toolkit::setAccessibleRole(this, QAccessible::PageTab);
        setText(label);
        setToolTip(tooltip);
        setAccessibleName(tooltip);
        setCheckable(true);
        setChecked(selected);
        setCursor(Qt::PointingHandCursor);
        _tint = selected ? 1 : 0;
    }
    // Call this before the button is shown: a widget given a new parent stays hidden until it or
    // its parent is shown. Mouse events pass through the avatar, or clicks on it would miss the
    // button.
    void setAvatar(QWidget *avatar) {
        _avatar = avatar;
        avatar->setParent(this);
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QSize sizeHint() const override { return {text().isEmpty() ? 56 : 76, text().isEmpty() ? 44 : 60}; }

protected:
    void resizeEvent(QResizeEvent *) override {
        // The avatar is a child widget, not painted by the button, so it has to follow the icon
        // box on each resize. Half of its 28 pixels is the 14 taken off the centre in both
        // directions.
        if (_avatar)
            _avatar->setGeometry(QRect(QPoint(width() / 2 - 14, iconBox().center().y() - 14), QSize(28, 28)));
    }
    void paintEvent(QPaintEvent *) override {
        const Theme &theme = Theme::current();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF stadium = iconBox();
        const QColor pill = _glass ? shellAlpha(theme.color(ColorRole::primary), theme.dark() ? 0.30 : 0.16)
                                   : theme.color(ColorRole::secondaryContainer);
        if (_selected) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(pill);
            painter.drawRoundedRect(stadium, stadium.height() / 2, stadium.height() / 2);
        }
        // On glass the primary ink is made legible on its pill, whatever shows through the glass: a dark
        // primary (the season's pine) sank into it.
        const QColor glassInk =
            toolkit::legibleOn(theme.color(ColorRole::primary), toolkit::composite(pill, theme.color(ColorRole::surface)), 4.5);
        // The ink follows the surface behind the icon: the pill's own colour pair when selected,
        // the muted surface ink otherwise.
        const QColor ink = _selected ? (_glass ? glassInk : theme.color(ColorRole::onSecondaryContainer))
                                     : theme.color(ColorRole::onSurfaceVariant);
        if (!_avatar)
            toolkit::paintIcon(painter, QRectF(stadium.center().x() - 12, stadium.center().y() - 12, 24, 24), _icon, ink);
        // A count of zero draws nothing. The badge starts 4 pixels right of the icon's centre and
        // 4 above the pill; with a caption the pill's top is at 4, so the badge starts at 0, just
        // inside the widget.
        if (_badge > 0) {
            const QSize size = countBadgeSize(_badge, 18);
            paintCountBadge(painter, QRectF(QPointF(stadium.center().x() + 4, stadium.top() - 4), size), _badge);
        }
        if (!text().isEmpty()) {
            // The shrinking below works in points: pointSizeF() is -1 for a font sized in pixels,
            // and the loop would then not run. It stops at 6.5 points or less, and a caption still
            // too wide there is cut by elidedText().
            QFont font = theme.font(TextStyle::labelSmall);
            font.setWeight(_selected || _glass ? QFont::Bold : QFont::Medium);
            // A long label is set smaller rather than cut.
            while (QFontMetrics(font).horizontalAdvance(text()) > width() - 2 && font.pointSizeF() > 6.5)
                font.setPointSizeF(font.pointSizeF() - 0.5);
            painter.setFont(font);
            if (_glass) {
                // A half-transparent copy in the opposite tone goes one pixel lower, before the
                // real text, to keep the caption readable over whatever shows through the glass.
                painter.setPen(shellAlpha(theme.dark() ? Qt::black : Qt::white, 0.5));
                painter.drawText(QRectF(0, stadium.bottom() + 3, width(), 16), Qt::AlignCenter,
                                 QFontMetrics(font).elidedText(text(), Qt::ElideRight, width()));
            }
            painter.setPen(_selected ? theme.color(ColorRole::onSurface) : theme.color(ColorRole::onSurfaceVariant));
            painter.drawText(QRectF(0, stadium.bottom() + 2, width(), 16), Qt::AlignCenter,
                             QFontMetrics(font).elidedText(text(), Qt::ElideRight, width()));
        }
        // The focus ring follows the pill's shape, even when no pill is painted.
        QPainterPath outline;
        outline.addRoundedRect(stadium, stadium.height() / 2, stadium.height() / 2);
        toolkit::paintFocusRing(painter, *this, outline);
    }

private:
    // Painting, the avatar's position and the focus ring share this box, so they move together.
    // With a caption the pill sits 4 pixels from the top to leave room below; without one it is
    // centred, so a height of 44 gives (44 - 32) / 2 = 6. A width of 76 puts its left edge at 38 -
    // 28 = 10.
    QRectF iconBox() const {
        const qreal top = text().isEmpty() ? (height() - 32) / 2.0 : 4;
        return {width() / 2.0 - 28, top, 56, 32};
    }

    QString _icon;
    bool _selected;
    int _badge;
    bool _glass;
    qreal _tint;
    QWidget *_avatar = nullptr;
};

// A full-width red band with an icon, a text and a chevron.
class ShellBanner : public QAbstractButton {
public:
    ShellBanner(const QString &icon, const QString &text, QWidget *parent) : QAbstractButton(parent), _icon(icon) {
        setText(text);
        setAccessibleName(text);
        setCursor(Qt::PointingHandCursor);
        // The fixed vertical policy holds a banner at the 44 pixels of its size hint, from which
        // rebuild() gets the height of the whole stack.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {360, 44}; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0xC6, 0x28, 0x28));
        toolkit::paintIcon(painter, QRectF(14, height() / 2.0 - 10, 20, 20), _icon, Qt::white);
        toolkit::paintIcon(painter, QRectF(width() - 32, height() / 2.0 - 10, 20, 20), QStringLiteral("chevron_right"),
                           Qt::white);
        QFont font = Theme::current().font(TextStyle::bodyMedium);
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        painter.setPen(Qt::white);
        // The margins clear both icons: the left one ends at 14 + 20 = 34, and the chevron starts
        // 32 from the right edge. Their sum, 44 + 40 = 84, is the width withheld from the elided
        // text, so a change to one margin must reach that number too. At 360 wide, 276 pixels
        // remain.
        painter.drawText(rect().adjusted(44, 0, -40, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(font).elidedText(text(), Qt::ElideRight, width() - 84));
    }

private:
    QString _icon;
};

}  // namespace

// The palette colour shows only because autoFillBackground is on; a plain QWidget would otherwise
// paint nothing of its own. The theme colour is read once, when the line is made.
QWidget *verticalDivider(QWidget *parent) {
    auto *line = new QWidget(parent);
    line->setFixedWidth(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, Theme::current().color(ColorRole::outlineVariant));
    line->setPalette(palette);
    return line;
}

int shellBadge(const AppState &state, ShellSection section) {
    switch (section) {
    case ShellSection::chats:
        return state.totalUnread();
    case ShellSection::contacts:
        return int(state.incoming().size());
    // Sections without a count of their own give 0, which NavButton draws as no badge.
    default:
        return 0;
    }
}

// An empty result is the caller's sign to show no banner, and an unknown percentage counts as 0.
// So 94 gives nothing, 95 to 99 give the text with the number, and 100 or more gives the "full"
// text.
QString storageBannerText(const QLocale &locale, std::optional<qint64> percent) {
    const qint64 pct = percent.value_or(0);
    if (pct < 95)
        return {};
    if (pct >= 100)
        return l10n::tr(locale, QStringLiteral("storage_banner_full"));
    return l10n::tr(locale, QStringLiteral("storage_banner"), {{QStringLiteral("pct"), QString::number(pct)}});
}

// The shell takes ownership of the body by becoming its parent, but holds the state by reference,
// so the state must outlive it. The body keeps an object name it already has. rebuild() comes last
// because it lays out the body and reads the members set before.
AppShell::AppShell(AppState &state, toolkit::Router *router, ShellSection section, QWidget *body, bool hideBar,
                   QWidget *parent)
    : QWidget(parent), _state(state), _router(router), _section(section), _body(body), _hideBar(hideBar) {
    setObjectName(QStringLiteral("app-shell"));
    body->setParent(this);
    body->setObjectName(body->objectName().isEmpty() ? QStringLiteral("shell-body") : body->objectName());
    connect(&state, &AppState::changed, this, &AppShell::rebuild);
    rebuild();
}

void AppShell::setBarHidden(bool hidden) {
    if (hidden == _hideBar)
        return;
    _hideBar = hidden;
    rebuild();
}

// The whole window's size decides, not the shell's own, which may be smaller.
bool AppShell::usesRail() const { return railLayout(window()->size()); }

// The space at the bottom of the body that the floating bar covers: its height of 70 plus a gap of
// 12. The geometry at the end of rebuild() uses the same two numbers, so change them together. It
// is 0 with the rail, with a hidden bar, and until the shell is on screen.
int AppShell::barInset() const { return _bar && _bar->isVisible() ? 70 + 12 : 0; }

// A resize can cross the limit between rail and bar, so it takes the full path; if the content is
// the same, only the geometry is redone.
void AppShell::resizeEvent(QResizeEvent *) { rebuild(); }

void AppShell::rebuild() {
    const QLocale locale = this->locale();
    const bool rail = usesRail();
    // Selecting chats hides the bar as well, but only in the chats section. The rail ignores this
    // flag.
    const bool hideBar = _hideBar || (_section == ShellSection::chats && _state.selectedChats().has_value());
    const std::optional<Restriction> restriction = _state.restriction();
    const std::optional<qint64> pct = _state.me() ? _state.me()->storagePct() : std::nullopt;
    const QString storageText = storageBannerText(locale, pct);
    const int badgeChats = shellBadge(_state, ShellSection::chats);
    const int badgeContacts = shellBadge(_state, ShellSection::contacts);
    const bool anyLocked = !_state.lockedIds().empty();
    // Rebuilt only when what it shows changes.
    const QString shape = QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9")
                              .arg(rail)
                              .arg(hideBar)
                              .arg(restriction ? restrictionText(locale, *restriction) : QString())
                              .arg(storageText)
                              .arg(badgeChats)
                              .arg(badgeContacts)
                              .arg(anyLocked)
                              .arg(_state.me() ? _state.me()->displayName : QString())
                              .arg(locale.name());
    // The click handlers copy this lambda, since they run long after rebuild() has returned.
    // Without a router a click does nothing.
    const auto go = [this](const QString &route) {
        if (_router)
            _router->go(route);
    };
    if (shape != _shape) {
        _shape = shape;
        delete _rail;
        delete _divider;
        delete _banners;
        delete _bar;
        // Not every part comes back: the rail brings a divider, the narrow layout at most a bar.
        // The null pointers tell the geometry code and barInset() which ones exist.
        _rail = _divider = _banners = _bar = nullptr;

        // Made even when there is nothing to warn about, because the geometry code uses it
        // unconditionally.
        _banners = new QWidget(this);
        auto *bannerColumn = new QVBoxLayout(_banners);
        bannerColumn->setContentsMargins(0, 0, 0, 0);
        bannerColumn->setSpacing(0);
        if (restriction) {
            auto *banner = new ShellBanner(QStringLiteral("do_not_disturb_on"), restrictionText(locale, *restriction), _banners);
            banner->setObjectName(QStringLiteral("restriction-banner"));
            connect(banner, &QAbstractButton::clicked, this,
                    [this] { runDetached(openRestriction(this), lcState(), "restriction: "); });
            bannerColumn->addWidget(banner);
        }
        if (!storageText.isEmpty()) {
            auto *banner = new ShellBanner(QStringLiteral("warning"), storageText, _banners);
            banner->setObjectName(QStringLiteral("storage-banner"));
            // The settings open on the storage page.
            connect(banner, &QAbstractButton::clicked, this, [this] {
                if (_router)
                    _router->go(QStringLiteral("/settings"), QStringLiteral("storage"));
            });
            bannerColumn->addWidget(banner);
        }

        // Reuses the counts that went into the shape string, so the badges drawn match the shape
        // recorded.
        const auto badgeOf = [&](ShellSection section) {
            return section == ShellSection::chats ? badgeChats : section == ShellSection::contacts ? badgeContacts : 0;
        };
        if (rail) {
            _rail = new QWidget(this);
            _rail->setObjectName(QStringLiteral("shell-rail"));
            auto *column = new QVBoxLayout(_rail);
            column->setContentsMargins(2, 12, 2, 12);
            column->setSpacing(8);
            column->addWidget(new QuorinAvatar(44, true, QuorinFace::app, _rail), 0, Qt::AlignHCenter);
            column->addSpacing(8);
            for (const Dest &dest : mainDestinations()) {
                const bool selected = dest.section == _section;
                auto *button = new NavButton(selected ? dest.selectedIcon : dest.icon,
                                             l10n::tr(locale, QStringLiteral("nav_") + dest.label),
                                             l10n::tr(locale, dest.label), selected, badgeOf(dest.section), false, _rail);
                button->setObjectName(QStringLiteral("rail-") + dest.label);
                connect(button, &QAbstractButton::clicked, this, [go, route = dest.route] { go(route); });
                column->addWidget(button, 0, Qt::AlignHCenter);
            }
            // The padlock exists only while at least one chat is locked, so the first lock and the
            // last unlock each change the rail.
            if (anyLocked) {
                auto *line = new QFrame(_rail);
                line->setFrameShape(QFrame::HLine);
                line->setObjectName(QStringLiteral("rail-divider"));
                column->addWidget(line);
                const bool selected = _section == ShellSection::locked;
                // An open padlock while the locked chats are open.
                const QString padlock = _state.locksOpen() ? QStringLiteral("lock_open") : QStringLiteral("lock");
                // The empty caption gives the smaller 56 by 44 button; its name then comes from
                // the tooltip alone.
                auto *locked = new NavButton(padlock, {}, l10n::tr(locale, QStringLiteral("locked_chats")), selected, 0,
                                             false, _rail);
                locked->setObjectName(QStringLiteral("rail-locked"));
                locked->setProperty("padlock", padlock);
                connect(locked, &QAbstractButton::clicked, this, [go] { go(QStringLiteral("/locked")); });
                column->addWidget(locked, 0, Qt::AlignHCenter);
            }
            // The stretch takes the spare height and pushes the account button to the bottom.
            column->addStretch();
            // No icon name is needed, as the avatar set below takes the icon's place.
            auto *me = new NavButton({}, l10n::tr(locale, QStringLiteral("nav_me")),
                                     l10n::tr(locale, QStringLiteral("settings")), _section == ShellSection::settings, 0,
                                     false, _rail);
            me->setObjectName(QStringLiteral("rail-me"));
            AvatarSpec spec;
            spec.name = _state.me() ? _state.me()->displayName : QString();
            spec.radius = 14;
            if (_state.me())
                spec.userId = _state.me()->id;
            me->setAvatar(new Avatar(spec));
            connect(me, &QAbstractButton::clicked, this, [go] { go(QStringLiteral("/settings")); });
            column->addWidget(me, 0, Qt::AlignHCenter);
            _divider = verticalDivider(this);
        } else if (!hideBar) {
            auto *tabsRow = new QWidget;
            _bar = new GlassPane(24, tabsRow, this, Glass::light);
            _bar->setObjectName(QStringLiteral("shell-bar"));
            auto *row = new QHBoxLayout(tabsRow);
            row->setContentsMargins(8, 6, 8, 6);
            row->setSpacing(0);
            // A copy, so that adding the settings tab leaves the shared list, which the rail also
            // reads, at three entries.
            QList<Dest> tabs = mainDestinations();
            tabs.append({ShellSection::settings, {}, {}, QStringLiteral("settings"), QStringLiteral("/settings")});
            // Without a tab of its own (locked), the chats tab shows selected.
            const ShellSection shown = _section == ShellSection::locked ? ShellSection::chats : _section;
            for (const Dest &dest : tabs) {
                const bool selected = dest.section == shown;
                const bool settings = dest.section == ShellSection::settings;
                const QString label = l10n::tr(locale, settings ? QStringLiteral("nav_me") : QStringLiteral("nav_") + dest.label);
                auto *tab = new NavButton(selected ? dest.selectedIcon : dest.icon, label, l10n::tr(locale, dest.label),
                                          selected, badgeOf(dest.section), true, tabsRow);
                tab->setObjectName(QStringLiteral("tab-") + (settings ? QStringLiteral("settings") : dest.label));
                if (settings) {
                    AvatarSpec spec;
                    spec.name = _state.me() ? _state.me()->displayName : QString();
                    spec.radius = 12;
                    if (_state.me())
                        spec.userId = _state.me()->id;
                    tab->setAvatar(new Avatar(spec));
                }
                connect(tab, &QAbstractButton::clicked, this, [go, route = dest.route] { go(route); });
                // Equal stretch shares the width among the four tabs whatever their captions: a
                // row 520 wide has 504 inside its margins, 126 for each.
                row->addWidget(tab, 1);
            }
        }
        // Children added to a parent that is already visible stay hidden until shown, which is the
        // case on every rebuild after the first display.
        for (QWidget *part : {_rail, _divider, _banners, _bar})
            if (part)
                part->show();
    }

    // Geometry: rail | divider | banners over body; the bar floats over the body's bottom.
    int left = 0;
    if (_rail) {
        // The 80 pixels are a captioned button of 76 plus the column's two margins of 2. The
        // divider takes the next pixel, so the content starts at 81.
        _rail->setGeometry(0, 0, 80, height());
        _divider->setGeometry(80, 0, 1, height());
        left = 81;
    }
    // An empty column counts as 0 high; two banners give 44 + 44 = 88.
    const int bannersHeight = _banners->sizeHint().height() * (_banners->layout()->count() > 0);
    _banners->setGeometry(left, 0, width() - left, bannersHeight);
    // The body runs to the bottom edge, under the bar. In a 1000 by 700 shell with the rail and
    // one banner it starts at (81, 44) and measures 919 by 656.
    _body->setGeometry(left, bannersHeight, width() - left, height() - bannersHeight);
    if (_bar) {
        // The bar keeps 12 pixels free on both sides until it reaches 520, then stays centred: a
        // width of 400 gives 376 at x = 12, and 600 gives 520 at x = 40.
        const int barWidth = std::min(width() - 24, 520);
        _bar->setGeometry((width() - barWidth) / 2, height() - 70 - 12, barWidth, 70);
        // The bar overlaps the body, so it must be stacked above it to be seen and clicked.
        _bar->raise();
    }
}
