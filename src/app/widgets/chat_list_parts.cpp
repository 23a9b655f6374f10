/*
 * Draws and drives the widgets around a conversation list: a filter row, a collapsing title
 * header, a sliding bar of selection actions and small painted controls. Owners push state in
 * through setters and update() calls; the widgets store it, adjust geometry and repaint, taking
 * colours from the current theme at paint time. User actions leave through the callbacks handed in
 * or through the buttons' own clicked signals. Scrolling reaches the header as one shrink offset,
 * from which its height and both title opacities follow. The selection bar and the attention pulse
 * each keep one animated number that decides where they place themselves or their child.
 */
#include "widgets/chat_list_parts.h"

#include "l10n/l10n.h"
#include "seasonal/winter_elements.h"
#include "seasonal/winter_look.h"
#include "toolkit/color/legible.h"
#include "toolkit/focus_ring.h"
#include "toolkit/accessibility.h"
#include "toolkit/icons.h"
#include "toolkit/motion.h"
#include "toolkit/theme.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVariantAnimation>

#include <cmath>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

namespace {

// Replaces the colour's alpha instead of multiplying it, so a colour that was already translucent
// loses its old alpha. The argument is a copy; the caller's colour stays unchanged.
QColor alphaOf(QColor color, qreal alpha) {
    color.setAlphaF(alpha);
    return color;
}

// A stadium-shaped filter pill.
class FilterPill : public QAbstractButton {
public:
    FilterPill(ChatFilter filter, QWidget *parent) : QAbstractButton(parent), _filter(filter) {
        setObjectName(QStringLiteral("filter-") + chatFilterName(filter));
        // A click flips the pill's own check mark before clicked is emitted, and nothing here
        // makes the pills exclusive. Which one is checked comes from set(), called for each pill
        // by ChatFilterBar::update().
        setCheckable(true);
        toolkit::setAccessibleRole(this, QAccessible::RadioButton);
        setCursor(Qt::PointingHandCursor);
    }

    void set(bool selected, int count, bool enabled) {
        _count = count;
        setChecked(selected);
        setEnabled(enabled);
        // The label is translated here, not at paint time, so a change of locale shows only after
        // the next set().
        const QString label = l10n::tr(locale(), QStringLiteral("filter_") + chatFilterName(_filter));
        setText(label);
        setAccessibleName(_count > 0 ? label + QLatin1Char(' ') + QString::number(_count) : label);
        // The width hint depends on the label and the count, and the pill has a fixed size policy,
        // so the layout must be told to ask for the hint again.
        updateGeometry();
        update();
    }

    QSize sizeHint() const override {
        const Theme &theme = Theme::current();
        // 14 px of padding on each side. The count is measured with its leading space and its own
        // font, exactly as paintEvent() draws it: a 50 px label and a 14 px count give 50 + 28 +
        // 14 = 92.
        int width = QFontMetrics(theme.font(TextStyle::labelLarge)).horizontalAdvance(text()) + 28;
        if (_count > 0)
            width += QFontMetrics(countFont()).horizontalAdvance(QLatin1Char(' ') + QString::number(_count));
        return {width, 34};
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const Theme &theme = Theme::current();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half a pixel in on each side, so that the 1 px border is centred on half coordinates and
        // covers whole pixels. A 34 px high pill gets a 33 px box and an end radius of 16.5.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QColor primary = theme.color(ColorRole::primary);
        painter.setPen(QPen(isChecked() ? alphaOf(primary, 0.5) : theme.color(ColorRole::outlineVariant), 1));
        const QColor fill = isChecked() ? alphaOf(primary, theme.dark() ? 0.28 : 0.16)
                                        : theme.color(ColorRole::surfaceContainerLow);
        painter.setBrush(fill);
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        // The selected fill is translucent, so the ink is chosen against that fill composited over
        // the surface colour, not against the raw fill.
        const QColor ink = isChecked() ? toolkit::legibleOn(theme.dark() ? theme.color(ColorRole::onPrimaryContainer) : primary,
                                                            toolkit::composite(fill, theme.color(ColorRole::surface)))
                                       : theme.color(ColorRole::onSurfaceVariant);
        painter.setPen(ink);
        QFont font = theme.font(TextStyle::labelLarge);
        painter.setFont(font);
        const QString count = _count > 0 ? QLatin1Char(' ') + QString::number(_count) : QString();
        const int textWidth = QFontMetrics(font).horizontalAdvance(text());
        const int countWidth = count.isEmpty() ? 0 : QFontMetrics(countFont()).horizontalAdvance(count);
        // Centres label and count as one run, though they are drawn separately because their fonts
        // differ. With a width of 92, a 50 px label and a 14 px count, the label starts at 14 and
        // the count at 64.
        const qreal left = (width() - textWidth - countWidth) / 2.0;
        painter.drawText(QRectF(left, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        if (!count.isEmpty()) {
            painter.setFont(countFont());
            painter.drawText(QRectF(left + textWidth, 0, countWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft,
                             count);
        }
        // The ring's path lies 1 px inside the border box; its radius shrinks by the same 1 px so
        // that the curves stay parallel.
        QPainterPath outline;
        outline.addRoundedRect(box.adjusted(1, 1, -1, -1), box.height() / 2 - 1, box.height() / 2 - 1);
        toolkit::paintFocusRing(painter, *this, outline);
    }

private:
    // Used by both sizeHint() and paintEvent(), so the measured and the drawn count agree. It is
    // built anew on each call and so follows a change of theme.
    static QFont countFont() {
        QFont font = Theme::current().font(TextStyle::labelSmall);
        font.setWeight(QFont::DemiBold);
        return font;
    }

    ChatFilter _filter;
    int _count = 0;
};

// A raised stadium of the selection bar.
class PillButton : public QAbstractButton {
public:
    PillButton(const SelectionPill &pill, QWidget *parent) : QAbstractButton(parent), _danger(pill.danger) {
        setObjectName(pill.key);
        setText(l10n::tr(locale(), pill.label));
        // An empty onTap leaves the pill disabled and unconnected; paintEvent() then fades the
        // text to 0.38.
        setEnabled(bool(pill.onTap));
        setCursor(Qt::PointingHandCursor);
        if (pill.onTap)
            connect(this, &QAbstractButton::clicked, this, pill.onTap);
    }
    QSize sizeHint() const override {
        // 16 px of padding on each side of the text. At this width paintEvent() has 14 px more
        // room than the text needs, so the font shrinks only when the layout squeezes the pill.
        return {QFontMetrics(Theme::current().font(TextStyle::labelLarge)).horizontalAdvance(text()) + 32, 44};
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const Theme &theme = Theme::current();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        const qreal radius = box.height() / 2;
        painter.setPen(Qt::NoPen);
        // The shadow is the same stadium moved down 1.5 px. It has to be drawn before the opaque
        // body, which then covers all but its lower edge.
        painter.setBrush(alphaOf(Qt::black, theme.dark() ? 0.35 : 0.12));
        painter.drawRoundedRect(box.translated(0, 1.5), radius, radius);
        painter.setBrush(theme.color(ColorRole::surfaceContainerHigh));
        painter.drawRoundedRect(box, radius, radius);
        // The rim: light at the top, fading towards the bottom.
        QLinearGradient rim(box.topLeft(), box.bottomLeft());
        rim.setColorAt(0, alphaOf(Qt::white, theme.dark() ? 0.30 : 0.9));
        rim.setColorAt(1, alphaOf(theme.color(ColorRole::outline), 0.25));
        painter.setPen(QPen(QBrush(rim), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box, radius, radius);
        QColor ink = _danger ? theme.color(ColorRole::error) : theme.color(ColorRole::onSurface);
        if (!isEnabled())
            ink.setAlphaF(0.38);
        painter.setPen(ink);
        QFont font = theme.font(TextStyle::labelLarge);
        // The box is 2 px narrower than the widget, and 8 px stay free at each end. The check for
        // room > 0 below keeps a very narrow pill from scaling its font by zero or a negative
        // factor; the scaled size stops at 6 points.
        const int room = int(box.width()) - 16;
        const int needed = QFontMetrics(font).horizontalAdvance(text());
        if (needed > room && room > 0)
            font.setPointSizeF(std::max(6.0, font.pointSizeF() * room / needed));
        painter.setFont(font);
        painter.drawText(box, Qt::AlignCenter, text());
        QPainterPath outline;
        outline.addRoundedRect(box.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
        toolkit::paintFocusRing(painter, *this, outline);
    }

private:
    bool _danger;
};

}  // namespace

// The value all leaves the switch for the shared return at the end, which also answers for a value
// outside the enumeration. The words are parts of object names and translation keys, so changing
// one means changing those keys too.
QString chatFilterName(ChatFilter filter) {
    switch (filter) {
    case ChatFilter::all:
        break;
    case ChatFilter::unread:
        return QStringLiteral("unread");
    case ChatFilter::favorites:
        return QStringLiteral("favorites");
    case ChatFilter::groups:
        return QStringLiteral("groups");
    }
    return QStringLiteral("all");
}

namespace {
constexpr int rowHeight = 44;  // the pills and their margins
}

ChatFilterBar::ChatFilterBar(ChatFilter filter, Select onSelect, int unreadCount, QWidget *parent) : QWidget(parent) {
    // The pills keep their size; the row scrolls sideways when they do not
    // fit, and its scroll bar shows that it does.
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    auto *strip = new QWidget(scroll);
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(12, 4, 12, 4);
    row->setSpacing(8);
    // Pills are created once, in the order of allChatFilters. update() pairs the two lists by
    // index, so both must keep the same order and length.
    for (ChatFilter each : allChatFilters) {
        auto *pill = new FilterPill(each, strip);
        pill->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        row->addWidget(pill);
        _pills.append(pill);
    }
    row->addStretch();
    // setWidget() switches on the strip's background fill, so the call that switches it off has to
    // come after it.
    scroll->setWidget(strip);
    // The scroll area fills its widget's background; whatever the row stands on shows through.
    strip->setAutoFillBackground(false);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    _scrollBar = scroll->horizontalScrollBar();
    // The bar appears and disappears with the available width, without a call to this class; its
    // show and hide events are the cue to change the height.
    _scrollBar->installEventFilter(this);
    setFixedHeight(rowHeight);
    // Comes last because it fills in the pills created above. Until it runs they have no label,
    // check mark or connection.
    update(filter, std::move(onSelect), unreadCount);
}

// Adds the scroll bar's own height to the 44 px row while it shows, so the pills keep their full
// height, and takes it away again on hide. The event is only watched: the base class lets it
// travel on to the scroll bar.
bool ChatFilterBar::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _scrollBar && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        setFixedHeight(rowHeight + (event->type() == QEvent::Show ? _scrollBar->sizeHint().height() : 0));
    return QWidget::eventFilter(watched, event);
}

void ChatFilterBar::update(ChatFilter filter, Select onSelect, int unreadCount) {
    for (int i = 0; i < _pills.size(); ++i) {
        // The list holds plain buttons because the pill class is local to this source; the
        // constructor puts nothing but FilterPill objects in it, which makes the cast valid.
        auto *pill = static_cast<FilterPill *>(_pills[i]);
        const ChatFilter each = allChatFilters[i];
        // Drops the connections made by the previous update(). Without this, each update would add
        // another handler, and one click would run old and new actions together.
        pill->disconnect(this);
        pill->set(each == filter, each == ChatFilter::unread ? unreadCount : 0, true);
        // Without an action the pills stay as they are when clicked.
        if (onSelect)
            connect(pill, &QAbstractButton::clicked, this, [onSelect, each] { onSelect(each); });
        else
            connect(pill, &QAbstractButton::clicked, this, [pill, selected = each == filter] { pill->setChecked(selected); });
    }
}

// --- Header.

ChatListHeader::ChatListHeader(int topPadding, bool winter, QWidget *parent)
    : QWidget(parent), _topPadding(topPadding), _winter(winter) {
    // The large title is announced as the list's heading.
    toolkit::setAccessibleRole(this, QAccessible::Heading);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Starts fully expanded. With a top padding of 24 and no winter look that is 24 + 60 + 46 =
    // 130 px.
    setFixedHeight(maxExtent());
}

void ChatListHeader::setTitle(const QString &title) {
    _title = title;
    setAccessibleName(title);
    update();
}

void ChatListHeader::setLeading(QWidget *leading) {
    // The previous control is deleted at once, so the new one must be a different widget. Null
    // simply leaves the place empty. The guarded pointer also turns null if the control is
    // destroyed elsewhere.
    delete _leading;
    _leading = leading;
    if (leading) {
        // setParent() hides a widget, hence the show() that follows it here and in setActions().
        leading->setParent(this);
        leading->show();
    }
    place();
}

void ChatListHeader::setActions(const QList<QWidget *> &actions) {
    for (const QPointer<QWidget> &action : std::as_const(_actions))
        delete action;
    _actions.clear();
    for (QWidget *action : actions) {
        action->setParent(this);
        action->show();
        _actions.append(action);
    }
    place();
}

void ChatListHeader::setWinter(bool winter) {
    if (winter == _winter)
        return;
    _winter = winter;
    // The winter title band is 8 px taller, so the stored offset has to be clamped and the height
    // worked out again. Going from winter at 54 to the plain look, the offset becomes 46 and the
    // header stays at its minimum height.
    setShrinkOffset(_shrink);
}

void ChatListHeader::setShrinkOffset(qreal offset) {
    // A negative offset, as when a list is pulled past its top, counts as 0. The height is
    // compared as well as the offset, because setWinter() can change the full height while the
    // offset stays the same.
    const qreal shrink = std::clamp<qreal>(offset, 0, titleBand());
    // Past the title band the header stays as it is while the list scrolls on.
    if (shrink == _shrink && height() == int(std::round(maxExtent() - _shrink)))
        return;
    _shrink = shrink;
    setFixedHeight(int(std::round(maxExtent() - _shrink)));
    update();
}

// All three values run from 0 to 1, and the band is 46 or 54, never zero. The large title is gone
// at progress 0.625 and the small one starts at 0.55, so they cross briefly. At an offset of 23 in
// a band of 46, progress is 0.5: large 0.2, small 0.
qreal ChatListHeader::progress() const { return std::clamp<qreal>(_shrink / titleBand(), 0, 1); }
qreal ChatListHeader::largeTitleOpacity() const { return std::clamp<qreal>(1 - 1.6 * progress(), 0, 1); }
qreal ChatListHeader::smallTitleOpacity() const { return std::clamp<qreal>((progress() - 0.55) / 0.45, 0, 1); }

QSize ChatListHeader::sizeHint() const { return {360, height()}; }

void ChatListHeader::resizeEvent(QResizeEvent *) { place(); }

void ChatListHeader::place() {
    // Up to a padding of 44 the 44 px controls get 8 px above them, beyond that none. barHeight()
    // counts the same gap (8 + 44 + 8 = 60, or 44 + 8 = 52) and paintEvent() repeats this formula;
    // the three must change together.
    const int barTop = _topPadding + (_topPadding > 44 ? 0 : 8);
    if (_leading)
        _leading->setGeometry(12, barTop, 44, 44);
    int right = width() - 12;
    // Runs backwards so that the last action sits at the edge. At a width of 360 the last one
    // starts at 304 and the one before it at 252. Actions destroyed elsewhere are null here and
    // leave no gap.
    for (auto it = _actions.rbegin(); it != _actions.rend(); ++it) {
        if (!*it)
            continue;
        right -= 44;
        (*it)->setGeometry(right, barTop, 44, 44);
        right -= 8;
    }
}

void ChatListHeader::paintEvent(QPaintEvent *) {
    const Theme &theme = Theme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), theme.color(ColorRole::surface));
    const qreal p = progress();
    if (_winter) {
        seasonal::paintWinterHeader(painter, rect(), _winterPicture);
        // Veils the picture with the surface colour as the header collapses, up to 0.72 at full
        // progress, before the titles are drawn on top.
        if (p > 0)
            painter.fillRect(rect(), alphaOf(theme.color(ColorRole::surface), 0.72 * p));
    }
    // The large title keeps its place on screen while the header clips it from below.
    const qreal bottom = maxExtent() - 2;
    const QRectF titleBox(16, bottom - 46, width() - 32, 46);
    const seasonal::SectionTitleStyle style = seasonal::sectionTitleStyle(_winter);
    QFont big = style.font;
    const int needed = QFontMetrics(big).horizontalAdvance(_title);
    // A title that is too long is scaled down instead of cut, to 10 px at the least. At a width of
    // 360 the box is 328: a 32 px font that needs 400 px becomes int(32 * 328 / 400) = 26 px.
    if (needed > titleBox.width() && needed > 0)
        big.setPixelSize(std::max(10, int(big.pixelSize() * titleBox.width() / needed)));
    painter.save();
    painter.setClipRect(rect());
    painter.setOpacity(largeTitleOpacity());
    painter.setFont(big);
    painter.setPen(style.color);
    painter.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter, _title);
    painter.restore();
    if (smallTitleOpacity() > 0) {
        const int barTop = _topPadding + (_topPadding > 44 ? 0 : 8);
        QFont small = theme.font(TextStyle::titleMedium);
        small.setWeight(QFont::Bold);
        painter.setOpacity(smallTitleOpacity());
        painter.setFont(small);
        painter.setPen(theme.color(ColorRole::onSurface));
        // 68 is the 12 px margin, a 44 px control and 12 px more. Keeping it free on both sides
        // centres the title on the header; a longer title is cut with an ellipsis.
        const QRectF smallBox(68, barTop, width() - 136, 44);
        painter.drawText(smallBox, Qt::AlignCenter,
                         QFontMetrics(small).elidedText(_title, Qt::ElideRight, int(smallBox.width())));
    }
}

// --- Selection pills.

SelectionPillsBar::SelectionPillsBar(QWidget *parent) : QWidget(parent), _row(new QHBoxLayout(this)) {
    _row->setContentsMargins(16, 8, 16, 12);
    _row->setSpacing(12);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

QSize SelectionPillsBar::sizeHint() const { return {360, 64}; }

void SelectionPillsBar::update(bool visible, const QList<SelectionPill> &pills) {
    // The buttons are rebuilt on each call, also when the visibility stays the same, so changed
    // labels or actions take effect without a new slide.
    qDeleteAll(_buttons);
    _buttons.clear();
    for (int i = 0; i < pills.size(); ++i) {
        auto *button = new PillButton(pills[i], this);
        button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // Equal stretch gives the pills equal shares of the bar; PillButton shrinks its text to
        // fit its share.
        _row->addWidget(button, 1);
        _buttons.append(button);
    }
    if (visible == _visible)
        return;
    _visible = visible;
    // Hidden, the bar takes no input at once, also while it slides out.
    setAttribute(Qt::WA_TransparentForMouseEvents, !visible);
    if (visible)
        show();
    // The old slide has to go first, or two animations would write _slide at once. The new one
    // starts from the current _slide, so a bar reversed halfway turns back from where it is
    // instead of jumping.
    delete _animation;
    _animation = toolkit::motion::animate(
        this, _slide, visible ? 0.0 : 1.0, std::chrono::milliseconds(220),
        [this](const QVariant &value) {
            _slide = value.toReal();
            // A slide of 0.5 with a home 64 px high puts the bar 32 px below its place. It is
            // hidden only once fully down, and only if it was not called back meanwhile.
            setGeometry(_home.translated(0, int(std::round(_slide * _home.height()))));
            if (!_visible && _slide >= 1)
                hide();
        },
        QEasingCurve::OutCubic);
}

// Keeps the current slide, so moving the home during an animation shifts the bar without
// restarting it.
void SelectionPillsBar::setHomeGeometry(const QRect &home) {
    _home = home;
    setGeometry(_home.translated(0, int(std::round(_slide * _home.height()))));
}

// The parameters come as archive, delete, read, but the pills stand as archive, read, delete. All
// three callbacks have the same type, so the compiler does not notice swapped arguments. An empty
// callback gives a disabled pill.
QList<SelectionPill> chatSelectionPills(std::function<void()> onArchive, std::function<void()> onDelete,
                                        std::function<void()> onRead) {
    return {
        {QStringLiteral("select-archive"), QStringLiteral("chats_archive"), std::move(onArchive), false},
        {QStringLiteral("select-read"), QStringLiteral("chats_read"), std::move(onRead), false},
        {QStringLiteral("select-delete"), QStringLiteral("delete"), std::move(onDelete), true},
    };
}

// --- Round button.

RoundButton::RoundButton(const QString &icon, const QString &tooltip, bool primary, QWidget *parent)
    : QAbstractButton(parent) {
    // The button's text holds the icon name, which paintEvent() hands to paintIcon(). It is not
    // meant for reading, so the accessible name is set from the tooltip.
    setText(icon);
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setProperty("primary", primary);
    setFixedSize(44, 44);
    setCursor(Qt::PointingHandCursor);
}

void RoundButton::paintEvent(QPaintEvent *) {
    const Theme &theme = Theme::current();
    const bool primary = property("primary").toBool();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 2 px inset leaves a 40 px circle and room for the shadow, which ends at 43.5 of 44 px.
    const QRectF circle = QRectF(rect()).adjusted(2, 2, -2, -2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(alphaOf(primary ? theme.color(ColorRole::primary) : QColor(Qt::black), primary ? 0.3 : 0.14));
    painter.drawEllipse(circle.translated(0, 1.5));
    QColor ink;
    if (primary) {
        QLinearGradient fill(circle.topLeft(), circle.bottomLeft());
        fill.setColorAt(0, theme.color(ColorRole::primary).lighter(115));
        fill.setColorAt(1, theme.color(ColorRole::primary));
        painter.setBrush(fill);
        ink = theme.color(ColorRole::onPrimary);
    } else {
        painter.setBrush(theme.color(ColorRole::surfaceContainerHigh));
        ink = theme.color(ColorRole::onSurface);
    }
    // Pressed or hovered, a flat colour replaces the brush chosen above, including the primary
    // button's gradient.
    if (isDown() || underMouse())
        painter.setBrush(primary ? theme.color(ColorRole::primary).darker(110)
                                 : theme.color(ColorRole::surfaceContainerHighest));
    painter.drawEllipse(circle);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(alphaOf(Qt::white, primary ? 0.45 : (theme.dark() ? 0.12 : 0.6)), 1));
    painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
    toolkit::paintIcon(painter, QRectF(rect()).adjusted(10, 10, -10, -10), text(), ink);
    QPainterPath outline;
    outline.addEllipse(circle.adjusted(1, 1, -1, -1));
    toolkit::paintFocusRing(painter, *this, outline);
}

// --- Attention pulse.

AttentionPulse::AttentionPulse(QWidget *child, QWidget *parent) : QWidget(parent), _child(child) {
    // The child becomes part of this widget and is destroyed with it. sizeHint() and place() use
    // it unchecked, so it must not be null or deleted earlier.
    child->setParent(this);
}

QSize AttentionPulse::sizeHint() const { return _child->sizeHint(); }

bool AttentionPulse::running() const { return _animation && _animation->state() == QAbstractAnimation::Running; }

// Only a change from inactive to active starts a pulse; repeated calls do nothing more. A pulse
// stopped midway does not emit finished, so it does not count towards the limit.
void AttentionPulse::setActive(bool active) {
    const bool was = _active;
    _active = active;
    if (!active && _animation)
        _animation->stop();
    if (active && !was)
        start();
}

void AttentionPulse::showEvent(QShowEvent *) { start(); }

void AttentionPulse::start() {
    // Reached from setActive(), from showing the widget and from the end of each pulse, so all the
    // conditions are checked here. The count is never reset: once six pulses have finished,
    // activating or showing it again starts none.
    if (!_active || toolkit::motion::reduced() || running() || _completed >= pulseLimit)
        return;
    if (!_animation) {
        _animation = new QVariantAnimation(this);
        _animation->setStartValue(0.0);
        _animation->setEndValue(1.0);
        _animation->setDuration(1400);
        connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            _t = value.toReal();
            place();
            update();
        });
        // The animation is already stopped when finished arrives, so running() is false: place()
        // puts the child back to its plain size, and start() may begin the next pulse.
        connect(_animation, &QVariantAnimation::finished, this, [this] {
            ++_completed;
            _t = 0;
            place();
            update();
            if (_completed < pulseLimit && _active)
                start();
        });
    }
    _animation->start();
}

void AttentionPulse::resizeEvent(QResizeEvent *) { place(); }

void AttentionPulse::place() {
    // Half a sine wave swells the child and brings it back within one pulse. In a widget 44 px
    // wide it is 47 px at _t = 0.5 and 44 again at _t = 1, centred throughout.
    const qreal scale = running() ? 1 + 0.07 * std::sin(M_PI * _t) : 1;
    const QSize size = (QSizeF(this->size()) * scale).toSize();
    _child->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
}

void AttentionPulse::paintEvent(QPaintEvent *) {
    if (!running())
        return;
    // The halo grows from half the shorter side towards 1.7 times that while its alpha falls from
    // 0.45 to 0. The curve is fast at first: at _t = 0.5, e is 0.875 and the alpha only about
    // 0.056.
    const qreal e = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(_t);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(alphaOf(Theme::current().color(ColorRole::primary), (1 - e) * 0.45));
    const qreal radius = std::min(width(), height()) / 2.0 * (1 + 0.7 * e);
    painter.drawEllipse(QRectF(rect()).center(), radius, radius);
}

// --- Selection tick.

void paintSelectionTick(QPainter &painter, const QRectF &box, bool selected) {
    const Theme &theme = Theme::current();
    // The painter belongs to the caller, so its pen, brush and hints are put back at the end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The 2 px ring reaches 1 px beyond its path, so the inset keeps it inside the box.
    const QRectF circle = box.adjusted(1, 1, -1, -1);
    if (selected) {
        painter.setPen(QPen(theme.color(ColorRole::primary), 2));
        painter.setBrush(theme.color(ColorRole::primary));
        painter.drawEllipse(circle);
        // The points are fractions of the circle, so the mark scales with the box. In a 26 px box
        // they are about (7.5, 13), (11.6, 17.3) and (18.8, 9.2). The brush is cleared before
        // drawing, or the open path would be filled.
        QPainterPath check;
        check.moveTo(circle.left() + circle.width() * 0.27, circle.center().y());
        check.lineTo(circle.left() + circle.width() * 0.44, circle.top() + circle.height() * 0.68);
        check.lineTo(circle.left() + circle.width() * 0.74, circle.top() + circle.height() * 0.34);
        painter.setPen(QPen(theme.color(ColorRole::onPrimary), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(check);
    } else {
        painter.setPen(QPen(theme.color(ColorRole::outline), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(circle);
    }
    painter.restore();
}

// The state is fixed at construction and has no setter; showing another state takes a new widget.
SelectionTick::SelectionTick(bool selected, QWidget *parent) : QWidget(parent), _selected(selected) {
    setFixedSize(26, 26);
}

void SelectionTick::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    paintSelectionTick(painter, QRectF(rect()), _selected);
}
