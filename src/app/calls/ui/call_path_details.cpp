/*
 * Draws the connection chip by hand and measures it with the same path, font and gap constants, so
 * sizeHint and paintEvent must change together. A new path or an accepted click changes the state,
 * then asks for a new layout and a repaint, because the width depends on both. The unfolded choice
 * is static and shared, while each instance keeps its own path; a slow path overrides that choice
 * without changing it.
 */
#include "calls/ui/call_path_details.h"

#include "calls/ui/call_colors.h"
#include "calls/ui/call_view_rules.h"
#include "l10n/l10n.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

namespace {

constexpr int pathChipHeight = 28;
constexpr int pathPadding = 12;
constexpr int pathIconSize = 16;
constexpr int pathGap = 6;
constexpr int pathDotSize = 8;

QFont pathFont() { return Theme::current().font(TextStyle::labelLarge); }

// There is no default branch, so a compiler that checks enum switches can point out a newly added
// value. The value none yields an invalid colour, and paintDot returns before asking for it.
QColor dotColor(PathDot dot) {
    switch (dot) {
    case PathDot::green: return callColors::good;
    case PathDot::amber: return callColors::fair;
    case PathDot::error: return Theme::current().color(ColorRole::error);
    case PathDot::white: return Qt::white;
    case PathDot::none: break;
    }
    return {};
}

} // namespace

CallPathDetails::CallPathDetails(const CallPath &path, bool overVideo, QWidget *parent)
    : QAbstractButton(parent), _path(path), _overVideo(overVideo) {
    setObjectName(QStringLiteral("call-path"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, &CallPathDetails::flip);
    describe();
}

// An equal path returns early, so a repeated measure costs no layout or repaint.
void CallPathDetails::setPath(const CallPath &path) {
    if (path == _path)
        return;
    _path = path;
    describe();
    updateGeometry();
    update();
}

// findChildren searches at every depth but leaves out root itself, so an indicator passed as root
// would not be updated.
void CallPathDetails::showPathIn(const QWidget &root, const CallPath &path) {
    for (CallPathDetails *details : root.findChildren<CallPathDetails *>())
        details->setPath(path);
}

bool CallPathDetails::showsPill() const { return _unfolded || pathSlow(_path); }

void CallPathDetails::flip() {
    // A slow connection keeps its pill.
    if (pathSlow(_path))
        return;
    // Only this instance is laid out and repainted here; another one reads the shared flag when it
    // is next measured or painted.
    _unfolded = !_unfolded;
    updateGeometry();
    update();
}

// An empty protocol is shown as UDP.
QString CallPathDetails::pillText() const {
    return l10n::tr(locale(), pathLabelKey(_path.kind)) + QStringLiteral(" · ") +
           (_path.protocol.isEmpty() ? QStringLiteral("udp") : _path.protocol).toUpper();
}

void CallPathDetails::describe() {
    setAccessibleName(l10n::tr(locale(), QStringLiteral("call_connection_details")));
    setToolTip(accessibleName());
    // The description carries a known round-trip time even while the chip is folded and does not
    // draw it as text.
    QString description = pillText();
    if (_path.rttMs)
        description += QStringLiteral(" · %1 ms").arg(*_path.rttMs);
    setAccessibleDescription(description);
}

void CallPathDetails::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LocaleChange)
        describe();
    QAbstractButton::changeEvent(event);
}

QSize CallPathDetails::sizeHint() const {
    // The base width is 12 + 16 + 12 = 40. Folded, a known round-trip time adds 6 + 8 for the dot,
    // giving 54. The pill adds 6 and its text instead, then 20 and the width of the time if that
    // is known.
    int width = pathPadding + pathIconSize + pathPadding;
    if (!showsPill()) {
        if (_path.rttMs)
            width += pathGap + pathDotSize;
        return {width, pathChipHeight};
    }
    const QFontMetrics metrics(pathFont());
    width += pathGap + metrics.horizontalAdvance(pillText());
    if (_path.rttMs)
        width += 2 * pathGap + pathDotSize + metrics.horizontalAdvance(QStringLiteral("%1 ms").arg(*_path.rttMs));
    return {width, pathChipHeight};
}

void CallPathDetails::paintEvent(QPaintEvent *) {
    const Theme &theme = Theme::current();
    const bool slow = pathSlow(_path);
    const bool pill = showsPill();
    QColor background = _overVideo ? callColors::overVideo : theme.color(ColorRole::surfaceContainerHighest);
    if (slow)
        background = callColors::danger;
    const QColor ink = slow || _overVideo ? QColor(Qt::white) : theme.color(ColorRole::onSurfaceVariant);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), pathChipHeight / 2.0, pathChipHeight / 2.0);
    painter.fillPath(shape, background);
    if (hasFocus()) {
        painter.setPen(QPen(theme.color(ColorRole::primary), 2));
        painter.drawPath(shape);
    }
    qreal x = pathPadding;
    const qreal middle = height() / 2.0;
    const QString icon = pill ? pathIconName(_path.kind) : QStringLiteral("signal_cellular_alt");
    toolkit::paintIcon(painter, QRectF(x, middle - pathIconSize / 2.0, pathIconSize, pathIconSize), icon, ink);
    x += pathIconSize;
    // Moves x past the dot it has drawn; for none x stays, so the text that follows sits 14 px
    // further left.
    const auto paintDot = [&](PathDot dot) {
        if (dot == PathDot::none)
            return;
        painter.setPen(Qt::NoPen);
        painter.setBrush(dotColor(dot));
        painter.drawEllipse(QRectF(x + pathGap, middle - pathDotSize / 2.0, pathDotSize, pathDotSize));
        x += pathGap + pathDotSize;
    };
    if (!pill) {
        paintDot(foldedPathDot(_path));
        return;
    }
    painter.setFont(pathFont());
    painter.setPen(ink);
    const QFontMetrics metrics(pathFont());
    const QString text = pillText();
    painter.drawText(QRectF(x + pathGap, 0, metrics.horizontalAdvance(text) + 1, height()), Qt::AlignVCenter, text);
    x += pathGap + metrics.horizontalAdvance(text);
    if (!_path.rttMs)
        return;
    x += pathGap;
    paintDot(pillPathDot(_path, slow));
    const QString rtt = QStringLiteral("%1 ms").arg(*_path.rttMs);
    // After drawing a dot paintDot leaves the painter with no pen, and text drawn that way would
    // not appear.
    painter.setPen(ink);
    painter.drawText(QRectF(x + pathGap / 2.0, 0, metrics.horizontalAdvance(rtt) + 1, height()), Qt::AlignVCenter, rtt);
}
