/*
 * Offers decline, later and, when allowed, approve as round badges with labels, arranged by how
 * much room the window leaves. ApprovalButtons measures the labels, lets approvalLayoutFor() pick
 * an equal row, a packed row or a stack, switches the buttons to the matching shape and then sets
 * their geometry by hand, without a Qt layout. The choice is made anew on construction, on show
 * and whenever the window is resized; a resize of the widget itself only places the buttons again.
 */
#include "screens/encryption/approval_buttons.h"

#include "l10n/l10n.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numeric>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

namespace {

constexpr int regularBadge = 48;
constexpr int compactBadge = 36;
constexpr int paddingY = 6;

QFont labelFont() { return Theme::current().font(TextStyle::labelLarge); }

// One button's fixed data: key becomes the object name, labelKey is translated, and one of the two
// colours is taken according to the theme.
struct Choice {
    const char *key;
    const char *icon;
    const char *labelKey;
    QRgb light;
    QRgb dark;
};

constexpr Choice decline{"approval-decline", "close", "e2ee_decline", 0xFFA51C14, 0xFFFF8A80};
constexpr Choice later{"approval-later", "schedule", "update_later", 0xFF7A4A00, 0xFFFFC25C};
constexpr Choice approve{"approval-approve", "check", "e2ee_approve", 0xFF14602C, 0xFF5BD08A};

} // namespace

// Leaves 128 px of the window for other things and stops at 360: a window of 400 gives 272, one of
// 488 or more gives 360. Below 128 the result is negative, which ends in the stack.
qreal approvalRoom(int windowWidth) { return std::min<qreal>(360, windowWidth - 128); }

// Tries the layouts from the roomiest to the tightest. With a room of 272 and three labels, the
// equal share is about 90: widths 60, 80, 90 fit it, 60, 80, 100 do not but add up to 240 and are
// packed, and 60, 80, 140 add up to 280 and are stacked. The empty case comes first, as there is
// no largest element and the division would be by zero.
ApprovalLayout approvalLayoutFor(qreal room, const QList<qreal> &needed) {
    if (needed.isEmpty())
        return ApprovalLayout::equalRow;
    const qreal largest = *std::max_element(needed.begin(), needed.end());
    if (largest <= room / needed.size())
        return ApprovalLayout::equalRow;
    if (std::accumulate(needed.begin(), needed.end(), qreal(0)) <= room)
        return ApprovalLayout::packedRow;
    return ApprovalLayout::stack;
}

ApprovalButton::ApprovalButton(const QString &icon, const QColor &accent, const QString &label, bool enabled)
    : _icon(icon), _accent(accent) {
    setText(label);
    setAccessibleName(label);
    setEnabled(enabled);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void ApprovalButton::setCompact(bool compact) {
    if (_compact == compact)
        return;
    _compact = compact;
    updateGeometry();
    update();
}

// Measures the label for the upright shape whatever the current one is, so the choice of layout
// cannot swing back and forth with its own result.
qreal ApprovalButton::neededWidth() const { return QFontMetricsF(labelFont()).horizontalAdvance(text()) + 4; }

// Compact puts the label to the right of the badge and is 48 high; the regular shape puts it
// underneath and adds the font's height. paintEvent uses the same gaps, so change both together.
QSize ApprovalButton::sizeHint() const {
    const QFontMetrics metrics(labelFont());
    if (_compact)
        return {compactBadge + 12 + metrics.horizontalAdvance(text()) + 16, compactBadge + 2 * paddingY};
    return {std::max(regularBadge, int(std::ceil(neededWidth()))), regularBadge + 4 + metrics.height() + 2 * paddingY};
}

QColor ApprovalButton::color() const {
    if (!isEnabled()) {
        QColor dimmed = Theme::current().color(ColorRole::onSurface);
        dimmed.setAlphaF(0.38);
        return dimmed;
    }
    return _accent;
}

void ApprovalButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = color();
    const QRectF area = QRectF(rect());
    if (hasFocus() || isDown() || underMouse()) {
        QColor press = accent;
        press.setAlphaF(isDown() ? 0.16 : 0.08);
        QPainterPath shape;
        shape.addRoundedRect(area, 16, 16);
        painter.fillPath(shape, press);
    }
    const int badge = _compact ? compactBadge : regularBadge;
    const QRectF circle = _compact ? QRectF(8, (height() - badge) / 2.0, badge, badge)
                                   : QRectF((width() - badge) / 2.0, paddingY, badge, badge);
    QColor fill = accent;
    // Multiplied, not set, so that a disabled button stays fainter: its alpha of 0.38 gives a fill
    // of about 0.06.
    fill.setAlphaF(accent.alphaF() * 0.16);
    painter.setBrush(fill);
    painter.setPen(QPen(accent, 1.5));
    // Half the pen's width of 1.5 on each side keeps the outline inside the badge's square.
    painter.drawEllipse(circle.adjusted(0.75, 0.75, -0.75, -0.75));
    const qreal glyph = _compact ? 22 : 26;
    toolkit::paintIcon(painter, QRectF(circle.center().x() - glyph / 2, circle.center().y() - glyph / 2, glyph, glyph),
                       _icon, accent);
    painter.setFont(labelFont());
    painter.setPen(accent);
    const QFontMetrics metrics(labelFont());
    if (_compact) {
        const QRectF line(circle.right() + 12, 0, width() - circle.right() - 12 - 8, height());
        painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(text(), Qt::ElideRight, int(line.width())));
    } else {
        const QRectF line(0, circle.bottom() + 4, width(), metrics.height());
        painter.drawText(line, Qt::AlignHCenter | Qt::AlignTop, metrics.elidedText(text(), Qt::ElideRight, width()));
    }
}

ApprovalButtons::ApprovalButtons(const Actions &actions, const QString &language, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("approval-buttons"));
    const bool dark = Theme::current().dark();
    // An empty action still gives a button, but a disabled one with nothing connected. Decline and
    // later are added unconditionally, so _buttons.first() is valid in the methods below.
    const auto add = [&](const Choice &choice, const std::function<void()> &action) {
        auto *button = new ApprovalButton(QString::fromLatin1(choice.icon), QColor::fromRgba(dark ? choice.dark : choice.light),
                                          l10n::trLang(language, QString::fromLatin1(choice.labelKey)), bool(action));
        button->setObjectName(QString::fromLatin1(choice.key));
        button->setParent(this);
        if (action)
            connect(button, &QAbstractButton::clicked, this, action);
        _buttons.append(button);
    };
    add(decline, actions.decline);
    add(later, actions.later);
    if (actions.approveOffered)
        add(approve, actions.approve);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    chooseLayout();
}

void ApprovalButtons::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The rule follows the window's width: watch it.
    if (_watched != window()) {
        // After a move to another window the filter has to leave the old one, or its resizes would
        // keep arriving here.
        if (_watched)
            _watched->removeEventFilter(this);
        _watched = window();
        _watched->installEventFilter(this);
    }
    chooseLayout();
}

bool ApprovalButtons::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _watched && event->type() == QEvent::Resize)
        chooseLayout();
    return QWidget::eventFilter(watched, event);
}

// Goes by the window's width, not its own, because its own size follows from the layout chosen
// here. As a window itself it assumes 1200, which gives the full room of 360.
void ApprovalButtons::chooseLayout() {
    QList<qreal> needed;
    for (const ApprovalButton *button : _buttons)
        needed.append(button->neededWidth());
    const int windowWidth = isWindow() ? 1200 : window()->width();
    const ApprovalLayout chosen = approvalLayoutFor(approvalRoom(windowWidth), needed);
    // Must come before place(), which reads size hints that depend on the compact shape.
    for (ApprovalButton *button : _buttons)
        button->setCompact(chosen == ApprovalLayout::stack);
    if (chosen != _layout) {
        _layout = chosen;
        updateGeometry();
    }
    place();
}

// The width is ignored: the height depends only on the layout, one button's for a row and the sum
// for a stack, so three compact buttons need 144.
int ApprovalButtons::heightForWidth(int) const {
    if (_layout != ApprovalLayout::stack)
        return _buttons.first()->sizeHint().height();
    int height = 0;
    for (const ApprovalButton *button : _buttons)
        height += button->sizeHint().height();
    return height;
}

QSize ApprovalButtons::sizeHint() const {
    int width = 0;
    for (const ApprovalButton *button : _buttons)
        width = _layout == ApprovalLayout::stack ? std::max(width, button->sizeHint().width())
                                                 : width + button->sizeHint().width();
    return {width, heightForWidth(width)};
}

// A minimum width of zero lets the parent squeeze the buttons; their labels are then elided.
QSize ApprovalButtons::minimumSizeHint() const { return {0, heightForWidth(0)}; }

void ApprovalButtons::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    place();
}

void ApprovalButtons::place() {
    const int count = int(_buttons.size());
    if (_layout == ApprovalLayout::stack) {
        int y = 0;
        for (ApprovalButton *button : _buttons) {
            const int h = button->sizeHint().height();
            button->setGeometry(0, y, width(), h);
            y += h;
        }
        return;
    }
    const int h = _buttons.first()->sizeHint().height();
    if (_layout == ApprovalLayout::equalRow) {
        for (int i = 0; i < count; ++i) {
            // Each edge is computed from the full width, so rounding leaves no gaps: 100 px for
            // three buttons gives edges 0, 33, 66 and 100.
            const int left = width() * i / count;
            _buttons[i]->setGeometry(left, 0, width() * (i + 1) / count - left, h);
        }
        return;
    }
    // Natural widths, the free space between them.
    int used = 0;
    for (const ApprovalButton *button : _buttons)
        used += int(std::ceil(button->neededWidth()));
    // With 300 px and widths 60, 80, 100, the free 60 splits into two gaps of 30 and the buttons
    // start at 0, 90 and 200. When the labels need more than the width, the gap stays at zero.
    const qreal gap = count > 1 ? std::max(0, width() - used) / qreal(count - 1) : 0;
    qreal x = 0;
    for (ApprovalButton *button : _buttons) {
        const int w = int(std::ceil(button->neededWidth()));
        button->setGeometry(int(x), 0, w, h);
        x += w + gap;
    }
}
