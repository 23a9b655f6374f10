/*
 * Measures emoji and renders them to images, keeping both results in one process-wide cache
 * guarded by a mutex. The free functions forward to that cache, and drawCentred fetches a picture
 * at the painter's device pixel ratio and fits it into a box.
 */
#include "toolkit/emoji_glyphs.h"

#include <QFontMetricsF>
#include <QHash>
#include <QMutex>
#include <QPaintDevice>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace toolkit::emoji_glyphs {
namespace {

// Pictures are dropped all at once beyond this many; a conversation uses far fewer.
constexpr qsizetype cacheLimit = 4096;

QFont emojiFont(qreal pixelSize) {
    QFont font;
    font.setFamilies({QStringLiteral("Noto Color Emoji")});
    // QFont needs a pixel size above zero, hence the minimum of 1.
    font.setPixelSize(std::max(1, qRound(pixelSize)));
    return font;
}

struct Key {
    QString emoji;
    int pixelSize = 0;
    // A whole number makes ratios comparable and hashable without floating-point noise: 1.25 is
    // stored as 125.
    int scale = 100;  // device pixel ratio in hundredths

    bool operator==(const Key &) const = default;
};

size_t qHash(const Key &key, size_t seed = 0) { return qHashMulti(seed, key.emoji, key.pixelSize, key.scale); }

// Emoji widths and pictures, shared by every thread that lays out text.
class Cache {
public:
    static Cache &shared() {
        static Cache cache;
        return cache;
    }

    qreal advance(const QString &emoji, int pixelSize) {
        // Held while measuring too, so two threads never compute the same entry twice, but others
        // wait meanwhile.
        const QMutexLocker lock(&_mutex);
        const Key key{emoji, pixelSize};
        if (const auto found = _advances.constFind(key); found != _advances.constEnd())
            return *found;
        // Checked before inserting, so the map can hold 4097 entries until the next miss empties
        // it.
        if (_advances.size() > cacheLimit)
            _advances.clear();
        const qreal width = QFontMetricsF(emojiFont(pixelSize)).horizontalAdvance(emoji);
        _advances.insert(key, width);
        return width;
    }

    Picture picture(const QString &emoji, int pixelSize, qreal ratio) {
        const QMutexLocker lock(&_mutex);
        const Key key{emoji, pixelSize, qRound(ratio * 100)};
        if (const auto found = _pictures.constFind(key); found != _pictures.constEnd())
            return *found;
        if (_pictures.size() > cacheLimit)
            _pictures.clear();
        // Laid out in device pixels: size 20 at ratio 2 uses a 40 pixel font, keeping the picture
        // sharp. The huge line width below prevents wrapping.
        QTextLayout layout(emoji, emojiFont(pixelSize * ratio));
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(1e6);
        layout.endLayout();
        QImage image(QSize(std::max(1, qCeil(line.naturalTextWidth())), std::max(1, qCeil(line.height()))),
                     QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            layout.draw(&painter, {0, 0});
        }
        // Set only after painting, because the layout above is already in device pixels and would
        // otherwise be enlarged again. The ascent is divided by the ratio to give logical units.
        image.setDevicePixelRatio(ratio);
        const Picture entry{image, line.ascent() / ratio};
        _pictures.insert(key, entry);
        return entry;
    }

private:
    QMutex _mutex;
    QHash<Key, qreal> _advances;
    QHash<Key, Picture> _pictures;
};

}  // namespace

qreal advance(const QString &emoji, int pixelSize) { return Cache::shared().advance(emoji, pixelSize); }

Picture picture(const QString &emoji, int pixelSize, qreal ratio) {
    return Cache::shared().picture(emoji, pixelSize, ratio);
}

void drawCentred(QPainter &painter, const QRectF &box, const QString &emoji, int pixelSize, qreal scale) {
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The scale goes into the font size, so the emoji is rendered at its final size instead of
    // being stretched.
    const Picture drawn = picture(emoji, qRound(pixelSize * scale), ratio);
    QSizeF size = drawn.image.deviceIndependentSize();
    // A sequence the font draws as several pictures side by side stays inside its box.
    if (size.width() > box.width())
        size *= box.width() / size.width();
    // Both sides shrink by the same factor: a 40 by 24 picture in a box 20 wide is drawn at 20 by
    // 12, centred.
    painter.drawImage(QRectF(box.center() - QPointF(size.width(), size.height()) / 2, size), drawn.image);
}

} // namespace toolkit::emoji_glyphs
