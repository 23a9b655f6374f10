/*
 * Paints the security score as a ring and sets that ring in a settings row. The score, total and
 * colour are worked out once in the constructor, so a changed list or theme needs a new widget;
 * painting uses only these stored values and the widget's size. The tile adds the name of the
 * first item that is not ok.
 */
#include "screens/settings/security_ring.h"

#include "l10n/l10n.h"
#include "toolkit/accessibility.h"
#include "toolkit/theme.h"

#include <QPainter>

#include <algorithm>

SecurityRing::SecurityRing(const QList<SecurityItem> &items, int diameter, QWidget *parent)
    : QWidget(parent), _ok(securityScore(items)), _total(int(items.size())),
      _color(securityColor(toolkit::Theme::current(), items)) {
    setFixedSize(diameter, diameter);
    // The count is said in words beside it.
    toolkit::hideFromAccessibility(this);
}

void SecurityRing::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal diameter = width();
    const qreal stroke = diameter / 11;
    // The pen is centred on its path, so the ring is inset by half the stroke to stay inside the
    // widget. At 96 pixels the stroke is about 8.7 and the inset about 4.4.
    const QRectF ring = QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    QColor track = _color;
    track.setAlphaF(0.2F);
    QPen pen(track, stroke, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    painter.drawEllipse(ring);
    // With nothing ok only the track is drawn, and an empty list never reaches the division.
    if (_total > 0 && _ok > 0) {
        pen.setColor(_color);
        painter.setPen(pen);
        // Clockwise from the top.
        const int span = -int(std::lround(360.0 * 16 * _ok / _total));
        // Angles are in sixteenths of a degree, counted anticlockwise from three o'clock: 90 * 16
        // is the top and a negative span runs clockwise. Three of four gives -4320, or 270
        // degrees.
        painter.drawArc(ring, 90 * 16, span);
    }
    QFont font = painter.font();
    // A pixel size must be above zero, hence the floor of 1. A diameter of 96 gives 28, and 44
    // gives 13.
    font.setPixelSize(std::max(1, int(std::lround(0.29 * diameter))));
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(_color);
    painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("%1/%2").arg(_ok).arg(_total));
}

namespace {

// The list's order sets the priority, and a weak item counts as still to do.
QString nextStep(const QLocale &locale, const QList<SecurityItem> &items) {
    const auto missing =
        std::find_if(items.cbegin(), items.cend(), [](const SecurityItem &item) { return !item.ok; });
    if (missing == items.cend())
        return l10n::tr(locale, QStringLiteral("security_check_all"));
    return l10n::tr(locale, QStringLiteral("security_check_next"), {{QStringLiteral("name"), missing->name}});
}

// A free function, so that the options are complete before the SettingsRow base is built from
// them.
SettingsRow::Options tileOptions(const QLocale &locale, const QList<SecurityItem> &items, bool highlighted,
                                 std::function<void()> onTap) {
    SettingsRow::Options options;
    options.leading = new SecurityRing(items, 44);
    options.title = l10n::tr(locale, QStringLiteral("security_check"));
    options.subtitle = nextStep(locale, items);
    options.chevron = true;
    options.selected = highlighted;
    options.onTap = std::move(onTap);
    return options;
}

} // namespace

SecurityCheckTile::SecurityCheckTile(const QLocale &locale, const QList<SecurityItem> &items, bool highlighted,
                                     std::function<void()> onTap, QWidget *parent)
    : SettingsRow(tileOptions(locale, items, highlighted, std::move(onTap)), parent) {
    setObjectName(QStringLiteral("security-check"));
}
