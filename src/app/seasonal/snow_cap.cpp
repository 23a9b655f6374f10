/*
 * Builds a snow-shaped outline from sums of sines, paints it over a blurred shadow, and keeps the
 * result as a picture that a widget shows over another widget's top edge. The widget's place and
 * visibility are settled in one function, run when it is switched and when the view moves,
 * resizes, shows or hides. Painting goes through the picture, which calls the drawing code when
 * its stored width, theme or ratio no longer matches.
 */
#include "seasonal/snow_cap.h"

#include "toolkit/theme.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace seasonal {

namespace {

constexpr double edge = 1.5;
constexpr double shadowSigma = 2.4;
constexpr double shadowDrop = 1.6;

// The three amplitudes add up to 0.5, so the result stays within 0 to 1. The waves are about 146,
// 62 and 33 pixels long, which makes the line look irregular.
double wave(double x, double phase) {
    return 0.5 + 0.22 * std::sin(0.043 * x + phase) + 0.17 * std::sin(0.101 * x + 2.3 * phase) +
           0.11 * std::sin(0.19 * x + 4.1 * phase);
}

// Follows the points smoothly: quadratic curves through the midpoints, a
// straight line to the last point.
void followSmoothly(QPainterPath &path, const std::vector<QPointF> &points) {
    // The path must already stand at points[0], which is not added here, and points must not be
    // empty because of back(). Two points give just the straight line.
    for (std::size_t i = 1; i + 1 < points.size(); ++i)
        path.quadTo(points[i], (points[i] + points[i + 1]) / 2);
    path.lineTo(points.back());
}

// A shadow of one colour from a coverage mask (one byte a pixel), softened by
// a separable Gaussian blur of the coverage alone: the colour is the same
// everywhere, so only how much of it lies on each pixel spreads.
QImage softShadow(const QImage &mask, double sigma, QColor color) {
    const int radius = static_cast<int>(std::ceil(3 * sigma));
    std::vector<float> kernel(static_cast<std::size_t>(2 * radius + 1));
    float sum = 0;
    for (int i = -radius; i <= radius; ++i)
        sum += kernel[static_cast<std::size_t>(i + radius)] = static_cast<float>(std::exp(-(i * i) / (2 * sigma * sigma)));
    // The weights must sum to 1, or full coverage would not stay at 255.
    for (float &k : kernel)
        k /= sum;
    const int w = mask.width();
    const int h = mask.height();
    // Across: each row, padded with its end values so that no tap needs a bound check.
    std::vector<float> across(static_cast<std::size_t>(w) * h);
    std::vector<float> padded(static_cast<std::size_t>(w + 2 * radius));
    for (int y = 0; y < h; ++y) {
        const uchar *row = mask.constScanLine(y);
        for (int x = -radius; x < w + radius; ++x)
            padded[static_cast<std::size_t>(x + radius)] = row[std::clamp(x, 0, w - 1)];
        float *out = across.data() + static_cast<std::size_t>(y) * w;
        for (int x = 0; x < w; ++x) {
            float value = 0;
            for (std::size_t k = 0; k < kernel.size(); ++k)
                value += padded[static_cast<std::size_t>(x) + k] * kernel[k];
            out[x] = value;
        }
    }
    // Down: whole rows at a time, the rows beyond the ends repeating the end rows.
    QImage shadow(w, h, QImage::Format_ARGB32_Premultiplied);
    const float alpha = static_cast<float>(color.alphaF());
    const float red = static_cast<float>(color.red()) / 255, green = static_cast<float>(color.green()) / 255,
                blue = static_cast<float>(color.blue()) / 255;
    std::vector<float> coverage(static_cast<std::size_t>(w));
    for (int y = 0; y < h; ++y) {
        std::fill(coverage.begin(), coverage.end(), 0.0f);
        for (int i = -radius; i <= radius; ++i) {
            const float *from = across.data() + static_cast<std::size_t>(std::clamp(y + i, 0, h - 1)) * w;
            const float k = kernel[static_cast<std::size_t>(i + radius)];
            for (int x = 0; x < w; ++x)
                coverage[static_cast<std::size_t>(x)] += from[x] * k;
        }
        auto *out = reinterpret_cast<QRgb *>(shadow.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const float a = alpha * coverage[static_cast<std::size_t>(x)];  // 0..255
            out[x] = qRgba(int(red * a + 0.5f), int(green * a + 0.5f), int(blue * a + 0.5f), int(a + 0.5f));
        }
    }
    return shadow;
}

} // namespace

// A depth of 8 gives 8 + 7.2 + 1.6 = 16.8, rounded up to 17, plus 2 spare pixels: 19.
int snowCapReach(double depth) { return static_cast<int>(std::ceil(depth + 3 * shadowSigma + shadowDrop)) + 2; }

int snowCapPoints(double width, double sideInset) {
    const double capWidth = width - 2 * sideInset;
    if (capWidth < 24)
        return 0;
    // One step for 4 pixels, but at least 12 steps: a cap 200 wide gets 51 points, one 24 wide
    // gets 13.
    return std::max(12, static_cast<int>(capWidth / 4)) + 1;
}

QPainterPath snowCapOutline(double width, int seed, double depth, double sideInset) {
    const int count = snowCapPoints(width, sideInset);
    if (count == 0)
        return {};
    const int n = count - 1;
    const double capWidth = width - 2 * sideInset;
    // The double remainder keeps negative seeds in 0 to 996 (-1 becomes 996); seeds 997 apart give
    // the same cap.
    const double phase = (((seed % 997) + 997) % 997) * 0.77;
    std::vector<QPointF> ridge;
    std::vector<QPointF> drips;
    for (int j = 0; j <= n; ++j) {
        const double u = static_cast<double>(j) / n;
        // The envelope closes the cap at both ends and rises steeply: at u = 0.1 it is already
        // about 0.61. Clamping keeps a rounding error below zero out of pow, which would return
        // NaN.
        const double envelope = std::pow(std::clamp(std::sin(std::numbers::pi * u), 0.0, 1.0), 0.42);
        const double x = sideInset + capWidth * u;
        // y grows downwards, so the ridge rises by 0.45 to 1 of the depth under a full envelope:
        // depth 10 with a wave of 0.5 gives 1.5 - 7.25 = -5.75.
        ridge.emplace_back(x, edge - envelope * depth * (0.45 + 0.55 * wave(x, phase)));
        // Drips form just where the wave passes 0.42, and squaring keeps the shallow ones small.
        // At depth 10 and full envelope a wave of 0.82 hangs to 1.5 + 10 * (0.24 + 0.18) = 5.7.
        const double hang = std::max(0.0, wave(1.25 * x, phase + 9) - 0.42);
        drips.emplace_back(x, edge + envelope * depth * (1.5 * hang * hang + 0.18));
    }
    // The outline runs right along the ridge and back left along the drips; unreversed, it would
    // cross itself.
    std::reverse(drips.begin(), drips.end());
    QPainterPath outline(ridge.front());
    followSmoothly(outline, ridge);
    outline.lineTo(drips.front());
    followSmoothly(outline, drips);
    outline.closeSubpath();
    return outline;
}

void paintSnowCap(QPainter &painter, double width, int seed, double depth, double sideInset, bool dark) {
    const QPainterPath outline = snowCapOutline(width, seed, depth, sideInset);
    if (outline.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    // The shadow is drawn into a picture with room for its blur, then placed.
    const int margin = static_cast<int>(std::ceil(3 * shadowSigma)) + 1;
    // softShadow repeats the border pixels outwards, so the border must be empty; the margin of 9
    // leaves more room than the blur's reach.
    const QRectF bounds = outline.boundingRect().translated(0, shadowDrop).adjusted(-margin, -margin, margin, margin);
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    QImage mask((bounds.size() * ratio).toSize(), QImage::Format_Alpha8);
    mask.setDevicePixelRatio(ratio);
    mask.fill(Qt::transparent);
    {
        QPainter shade(&mask);
        shade.setRenderHint(QPainter::Antialiasing);
        shade.translate(-bounds.topLeft() + QPointF(0, shadowDrop));
        shade.fillPath(outline, Qt::black);
    }
    // The mask is in device pixels, so sigma grows with the ratio to keep the blur the same
    // logical size.
    QImage soft = softShadow(mask, shadowSigma * ratio, QColor::fromRgba(dark ? 0x80000A1E : 0x403A4A7A));
    soft.setDevicePixelRatio(ratio);
    painter.drawImage(bounds.topLeft(), soft);

    QLinearGradient snow(0, edge - depth, 0, edge + depth);
    const QRgb light[] = {0xFFFFFFFF, 0xFFF4F7FD, 0xFFD0DCF1, 0xFFB0C2E4};
    const QRgb night[] = {0xFFFFFFFF, 0xFFE6EEFA, 0xFFA9C0E2, 0xFF7D9AC8};
    const double stops[] = {0, 0.38, 0.72, 1};
    for (int i = 0; i < 4; ++i)
        snow.setColorAt(stops[i], QColor::fromRgba(dark ? night[i] : light[i]));
    painter.fillPath(outline, snow);
    painter.restore();
}

SnowCapPicture::SnowCapPicture(int seed, double depth, double sideInset, int above)
    : _seed(seed), _depth(depth), _sideInset(sideInset), _above(above) {}

const QPixmap &SnowCapPicture::at(int width, bool dark, qreal ratio) {
    if (width == _width && dark == _dark && ratio == _ratio)
        return _picture;
    _width = width;
    _dark = dark;
    _ratio = ratio;
    QImage image((QSizeF(width, 2 * _above) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    // A width of 0 gives a null image, which cannot be painted on; the empty picture is then kept
    // for that width.
    if (!image.isNull()) {
        QPainter painter(&image);
        painter.translate(0, _above);
        paintSnowCap(painter, width, _seed, _depth, _sideInset, dark);
    }
    _picture = QPixmap::fromImage(std::move(image));
    return _picture;
}

SnowCap::SnowCap(QWidget *capped, int seed, double depth, double sideInset)
    : QWidget(capped->parentWidget()), _capped(capped), _depth(depth),
      _picture(seed, depth, sideInset, snowCapReach(depth)) {
    setObjectName(QStringLiteral("snow-cap"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    capped->installEventFilter(this);
    connect(toolkit::ThemeNotifier::instance(), &toolkit::ThemeNotifier::changed, this, qOverload<>(&QWidget::update));
    // The cap is a sibling, so the view's end does not delete it. Until deleteLater runs, _capped
    // reads null and the guards below skip the work.
    connect(capped, &QObject::destroyed, this, &QObject::deleteLater);
    hide();
}

QMargins SnowCap::reach() const {
    // Must match the above value given to _picture, so that the picture drawn at the widget's
    // top-left puts its edge line on the view's edge.
    return {0, snowCapReach(_depth), 0, snowCapReach(_depth)};
}

void SnowCap::setOn(bool on) {
    _on = on;
    _follow();
}

bool SnowCap::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _capped) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            _follow();
            break;
        default:
            break;
        }
    }
    return false;
}

void SnowCap::_follow() {
    if (!_capped || !_on || !_capped->isVisible()) {
        hide();
        return;
    }
    setGeometry(_capped->geometry().marginsAdded(reach()));
    show();
    // Siblings stack in order, so the cap is raised again to stay in front of the view.
    raise();
}

void SnowCap::paintEvent(QPaintEvent *) {
    if (!_capped)
        return;
    QPainter painter(this);
    painter.drawPixmap(0, 0, _picture.at(_capped->width(), toolkit::Theme::current().dark(), devicePixelRatioF()));
}

} // namespace seasonal
