/*
 * Shows how quickly the service answers: a large median, a verdict pill, a small chart, the range
 * and the realtime link's state. The constructor builds the fixed layout, and present() then fills
 * it from scratch on each call, so the block keeps no samples itself and calls may come in any
 * order. One tone, chosen from the verdict, colours both the pill and the curve. The curve keeps
 * its own copy of the samples and the line colour, because it has to paint later, when Qt asks for
 * it.
 */
#include "screens/settings/status/latency_block.h"

#include "l10n/l10n.h"
#include "screens/settings/status/status_figures.h"
#include "toolkit/accessibility.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"
#include "widgets/common.h"
#include "widgets/settings_colors.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

namespace {

constexpr int realtimeIconSize = 20;

// The verdict's pill: its text on its own colour at 16 % opacity.
class LatencyPill : public QLabel {
public:
    LatencyPill() {
        setContentsMargins(10, 4, 10, 4);
        QFont bold = Theme::current().font(TextStyle::labelLarge);
        bold.setWeight(QFont::DemiBold);
        setFont(bold);
    }

    // The text in the tone, kept legible on the tinted card.
    void setTone(const QColor &color) {
        _tone = color;
        const QColor card = settingsCardColor(Theme::current().scheme());
        // Contrast has to be judged against what is seen, so this works out the opaque colour that
        // the translucent pill gives over the card. A card channel of 1.0 under a tone channel of
        // 0.5 becomes 1.0 - 0.5 * 0.16 = 0.92. The painting uses the same tint constant; a
        // different opacity there would make this result wrong.
        const QColor fill = QColor::fromRgbF(card.redF() + (color.redF() - card.redF()) * tint,
                                             card.greenF() + (color.greenF() - card.greenF()) * tint,
                                             card.blueF() + (color.blueF() - card.blueF()) * tint);
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, legibleOn(color, fill, 4.5));
        setPalette(palette);
        update();
    }

protected:
    void paintEvent(QPaintEvent *event) override {
        {
            // The inner scope ends this painter before QLabel paints its text with its own, since
            // a widget can't have two active painters at once. The pill has to come first, or it
            // would cover the text.
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            QColor fill = _tone;
            fill.setAlphaF(tint);
            QPainterPath pill;
            pill.addRoundedRect(QRectF(rect()), 12, 12);
            painter.fillPath(pill, fill);
        }
        QLabel::paintEvent(event);
    }

private:
    static constexpr qreal tint = 0.16;
    QColor _tone;
};

// A theme may give an outline role a fully transparent colour; the line or dot drawn with it would
// then vanish, so the text colour stands in.
QColor outlineOr(const Theme &theme, ColorRole role) {
    const QColor color = theme.color(role);
    return color.alpha() == 0 ? theme.color(ColorRole::onSurface) : color;
}

} // namespace

LatencyCurve::LatencyCurve(QWidget *parent) : QWidget(parent) {
    setFixedHeight(48);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    toolkit::hideFromAccessibility(this);
}

void LatencyCurve::setSamples(const QList<int> &samples, const QColor &line) {
    const bool differs = samples.size() != _samples.size() || line != _line;
    _samples = samples;
    _line = line;
    if (differs)
        update();
}

// The samples must not be empty and the index must lie within them. The horizontal step depends on
// kPoints, not on the number of samples, so points keep their x while a check adds more. The
// vertical span is at least 30 % of the largest sample and at least 1, which keeps small jitter
// flat and avoids dividing by zero. In a 200 by 48 chart, samples 40 and 60 give mid 50 and span
// 20, so they land at (4, 42) and about (25.3, 6); two samples of 100 both sit at y 24.
QPointF LatencyCurve::pointOf(const QList<int> &samples, int index, QSizeF size) {
    const auto [smallest, largest] = std::minmax_element(samples.begin(), samples.end());
    const double mid = (*largest + *smallest) / 2.0;
    const double span = std::max<double>(*largest - *smallest, std::max(0.3 * *largest, 1.0));
    const double x = 4 + (size.width() - 8) * index / double(kPoints - 1);
    const double y = size.height() / 2 - (samples.at(index) - mid) / span * (size.height() - 12);
    return {x, y};
}

void LatencyCurve::paintEvent(QPaintEvent *) {
    const Theme &theme = Theme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen of width 0 is cosmetic: it stays one pixel wide under any scaling.
    painter.setPen(QPen(outlineOr(theme, ColorRole::outlineVariant), 0));
    painter.drawLine(QPointF(0, height() - 1), QPointF(width(), height() - 1));
    if (_samples.isEmpty())
        return;
    const int count = std::min<int>(_samples.size(), kPoints);
    // With a single sample the path holds just its starting point and draws no line, so the dot
    // below is what makes that sample visible.
    QPainterPath path(pointOf(_samples, 0, size()));
    for (int i = 1; i < count; ++i)
        path.lineTo(pointOf(_samples, i, size()));
    painter.setPen(QPen(_line, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(path);
    painter.setPen(Qt::NoPen);
    painter.setBrush(_line);
    painter.drawEllipse(pointOf(_samples, count - 1, size()), 4, 4);
}

// Labels that start as null are created in the body, where the translated text and styles are at
// hand. Widgets are made without a parent; the layouts hand them to this block, those in a nested
// row once that row joins the column.
LatencyBlock::LatencyBlock(const QLocale &locale, QWidget *parent)
    : QWidget(parent), _locale(locale), _median(new QLabel), _quality(new LatencyPill), _measuring(nullptr),
      _curve(new LatencyCurve), _range(nullptr), _realtimeIcon(new QLabel), _realtimeState(new QLabel) {
    const Theme &theme = Theme::current();
    const auto tr = [&locale](const char *key) { return l10n::tr(locale, QString::fromLatin1(key)); };
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 12);
    column->setSpacing(8);
    column->addWidget(plainTextLabel(tr("svc_latency"), TextStyle::labelLarge, ColorRole::onSurfaceVariant));

    auto *figures = new QHBoxLayout;
    figures->setSpacing(6);
    QFont large = theme.font(TextStyle::titleLarge);
    large.setPixelSize(36);
    large.setWeight(QFont::DemiBold);
    large.setLetterSpacing(QFont::AbsoluteSpacing, -0.5);
    _median->setFont(large);
    _median->setObjectName(QStringLiteral("status-median"));
    QPalette ink = _median->palette();
    ink.setColor(QPalette::WindowText, theme.color(ColorRole::onSurface));
    _median->setPalette(ink);
    figures->addWidget(_median, 0, Qt::AlignBaseline);
    figures->addWidget(plainTextLabel(QStringLiteral("ms"), TextStyle::bodyLarge, ColorRole::onSurfaceVariant), 0,
                       Qt::AlignBaseline);
    figures->addStretch(1);
    _quality->setObjectName(QStringLiteral("status-quality"));
    figures->addWidget(_quality, 0, Qt::AlignVCenter);
    _measuring = plainTextLabel(tr("svc_measuring"), TextStyle::bodySmall, ColorRole::onSurfaceVariant);
    _measuring->setWordWrap(false);
    _measuring->setObjectName(QStringLiteral("status-measuring"));
    figures->addWidget(_measuring, 0, Qt::AlignVCenter);
    column->addLayout(figures);
    column->addWidget(_curve);
    _range = plainTextLabel({}, TextStyle::bodySmall, ColorRole::onSurfaceVariant);
    _range->setObjectName(QStringLiteral("status-range"));
    column->addWidget(_range);

    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    // The name carries the alpha channel, so a translucent outline colour stays translucent in the
    // style sheet.
    divider->setStyleSheet(QStringLiteral("background: %1; border: none;")
                               .arg(outlineOr(theme, ColorRole::outlineVariant).name(QColor::HexArgb)));
    toolkit::hideFromAccessibility(divider);
    column->addWidget(divider);
    auto *realtime = new QHBoxLayout;
    realtime->setSpacing(12);
    _realtimeIcon->setFixedSize(realtimeIconSize, realtimeIconSize);
    toolkit::hideFromAccessibility(_realtimeIcon);
    realtime->addWidget(_realtimeIcon);
    realtime->addWidget(plainTextLabel(tr("svc_realtime"), TextStyle::bodyLarge, ColorRole::onSurface), 1);
    QFont strong = theme.font(TextStyle::bodyMedium);
    strong.setWeight(QFont::DemiBold);
    _realtimeState->setFont(strong);
    _realtimeState->setObjectName(QStringLiteral("status-realtime"));
    realtime->addWidget(_realtimeState);
    column->addLayout(realtime);
}

// Without samples the median is a dash, the pill and the range are hidden and the curve is left
// with its baseline. During a check the median and the range already follow the samples so far,
// but the verdict waits until busy ends. Samples 120, 90 and 300 give median 120, the excellent
// verdict and a range from 90 to 300 with n 3.
void LatencyBlock::present(const QList<int> &samples, bool busy, bool connected) {
    const Theme &theme = Theme::current();
    const std::optional<int> median = medianOf(samples);
    const std::optional<LatencyQuality> quality = qualityOf(median);
    const QColor tone = !quality ? outlineOr(theme, ColorRole::outline)
                                 : (quality->slow ? statusAmber(theme) : e2eeGreen(theme));
    _median->setText(median ? QString::number(*median) : QStringLiteral("–"));
    _quality->setVisible(quality && !busy);
    if (quality) {
        _quality->setText(l10n::tr(_locale, quality->key));
        // The cast holds because the constructor puts a LatencyPill into this pointer, which is
        // declared as a plain QLabel.
        static_cast<LatencyPill *>(_quality)->setTone(tone);
    }
    _measuring->setVisible(busy);
    _curve->setSamples(samples, tone);
    _range->setVisible(!samples.isEmpty());
    if (!samples.isEmpty()) {
        // The surrounding check is needed: for an empty list both iterators would be the end and
        // could not be read.
        const auto [smallest, largest] = std::minmax_element(samples.begin(), samples.end());
        _range->setText(l10n::tr(_locale, QStringLiteral("svc_latency_range"),
                                 {{QStringLiteral("min"), QString::number(*smallest)},
                                  {QStringLiteral("max"), QString::number(*largest)},
                                  {QStringLiteral("n"), QString::number(samples.size())}}));
    }
    const QColor linkColor = connected ? e2eeGreen(theme) : theme.color(ColorRole::error);
    _realtimeIcon->setPixmap(toolkit::icon(QStringLiteral("bolt"), linkColor, realtimeIconSize)
                                 .pixmap(realtimeIconSize, realtimeIconSize));
    _realtimeState->setText(l10n::tr(_locale, connected ? QStringLiteral("svc_realtime_on")
                                                        : QStringLiteral("svc_realtime_off")));
    QPalette palette = _realtimeState->palette();
    palette.setColor(QPalette::WindowText, linkColor);
    _realtimeState->setPalette(palette);
}
