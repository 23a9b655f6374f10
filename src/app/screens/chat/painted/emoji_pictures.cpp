#include "screens/chat/painted/emoji_pictures.h"

#include "toolkit/emoji_text.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QPaintDevice>
#include <QPainter>
#include <QTextBoundaryFinder>

#include <cmath>

namespace emoji_pictures {
namespace {

// Stands for an emoji in the layout: a no-break space, then word joiners (zero width, no break) up to its length.
constexpr char16_t holder = 0x00A0;
constexpr char16_t joiner = 0x2060;
// Pictures are dropped all at once beyond this many; a conversation uses far fewer.
constexpr qsizetype cacheLimit = 4096;

QFont emojiFont(qreal pixelSize) {
    QFont font;
    font.setFamilies({QStringLiteral("Noto Color Emoji")});
    font.setPixelSize(std::max(1, qRound(pixelSize)));
    return font;
}

struct Key {
    QString emoji;
    int pixelSize = 0;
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
        const QMutexLocker lock(&_mutex);
        const Key key{emoji, pixelSize};
        if (const auto found = _advances.constFind(key); found != _advances.constEnd())
            return *found;
        if (_advances.size() > cacheLimit)
            _advances.clear();
        const qreal width = QFontMetricsF(emojiFont(pixelSize)).horizontalAdvance(emoji);
        _advances.insert(key, width);
        return width;
    }

    // The picture of the emoji and the distance from its top to its baseline, in logical pixels.
    std::pair<QImage, qreal> picture(const QString &emoji, int pixelSize, qreal ratio) {
        const QMutexLocker lock(&_mutex);
        const Key key{emoji, pixelSize, qRound(ratio * 100)};
        if (const auto found = _pictures.constFind(key); found != _pictures.constEnd())
            return *found;
        if (_pictures.size() > cacheLimit)
            _pictures.clear();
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
        image.setDevicePixelRatio(ratio);
        const std::pair<QImage, qreal> entry{image, line.ascent() / ratio};
        _pictures.insert(key, entry);
        return entry;
    }

private:
    QMutex _mutex;
    QHash<Key, qreal> _advances;
    QHash<Key, std::pair<QImage, qreal>> _pictures;
};

int pixelSizeOf(const QFont &font) {
    return font.pixelSize() > 0 ? font.pixelSize() : qRound(QFontMetricsF(font).height() * 0.8);
}

}  // namespace

Prepared prepare(const QString &text, const QFont &font) {
    Prepared prepared{text, {}, {}};
    const QFontMetricsF metrics(font);
    const qreal holderWidth = metrics.horizontalAdvance(QChar(holder));
    const int pixelSize = pixelSizeOf(font);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        const QStringView cluster = QStringView(text).mid(start, end - start);
        if (toolkit::isEmojiCluster(cluster)) {
            const Emoji emoji{static_cast<int>(start), static_cast<int>(end - start)};
            prepared.emoji.append(emoji);
            prepared.text[start] = QChar(holder);
            for (qsizetype i = start + 1; i < end; ++i)
                prepared.text[i] = QChar(joiner);
            QTextCharFormat width;
            width.setFontLetterSpacingType(QFont::AbsoluteSpacing);
            width.setFontLetterSpacing(Cache::shared().advance(cluster.toString(), pixelSize) - holderWidth);
            prepared.formats.append({emoji.start, 1, width});
        }
        start = end;
    }
    return prepared;
}

QList<Place> places(const QString &text, const QTextLayout &layout, const QList<Emoji> &emoji) {
    QList<Place> result;
    for (const Emoji &one : emoji) {
        for (const QGlyphRun &run : layout.glyphRuns(one.start, 1)) {
            if (run.positions().isEmpty())
                continue;
            result.append({text.mid(one.start, one.length), run.positions().first()});
            break;
        }
    }
    return result;
}

void draw(QPainter &painter, const QList<Place> &places, const QPointF &origin, const QFont &font) {
    if (places.isEmpty())
        return;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const int pixelSize = pixelSizeOf(font);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const Place &place : places) {
        const auto [image, ascent] = Cache::shared().picture(place.emoji, pixelSize, ratio);
        painter.drawImage(origin + place.baseline - QPointF(0, ascent), image);
    }
    painter.restore();
}

}  // namespace emoji_pictures
