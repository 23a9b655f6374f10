/*
 * Lays out, paints and hit-tests one attachment of a bubble as an expired box, a photo, a video
 * tile or a file row. The kind is settled at construction; heightForWidth then stores the
 * rectangles and name lines that painting, hit tests and items read, so it must run before them
 * and again when a size changes. The stored rectangles start at 0,0: paint moves the painter to
 * the row's place, and hit points are taken in the view's own coordinates. Pictures come from
 * AttachmentPictures during layout and painting, with a placeholder while there is none.
 */
#include "screens/chat/painted/attachment_view.h"

#include "l10n/l10n.h"
#include "screens/chat/painted/attachment_pictures.h"
#include "state/app_state.h"
#include "state/chat_media.h"
#include "state/device_settings.h"
#include "state/voice_rules.h"
#include "toolkit/elided_text.h"
#include "toolkit/icons.h"
#include "toolkit/motion.h"
#include "widgets/formatters.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

using toolkit::TextStyle;

// The file row's measures are added up separately in naturalWidth, heightForWidth and paintFile,
// together with literal gaps of 10. A change to the row's parts has to be made in all three, or
// the text is measured for one width and drawn in another.
constexpr int fileRowPad = 10;
constexpr int fileIconSize = 32;
constexpr int fileTrailing = 20;
constexpr int pdfPreviewHeight = 130;
constexpr int pdfPreviewGap = 8;
constexpr int pdfFileRowWidth = 240;
constexpr int expiredBoxWidth = 300;
constexpr int videoTileWidth = 260;
constexpr int expiredPosterStrip = 130;

QFont attachmentNameFont(const ChatPieceContext &context) {
    QFont font = context.font(TextStyle::bodyMedium);
    font.setWeight(QFont::DemiBold);
    return font;
}

// The size given is before text scaling: 12 at a scale of 1.25 becomes 15, and 13 becomes 16 after
// rounding.
QFont attachmentFont(const ChatPieceContext &context, int pixels) {
    QFont font = context.theme.font(TextStyle::bodySmall);
    font.setPixelSize(qRound(pixels * context.textScale));
    return font;
}

// The picture drawn to cover the box, cropped at its middle.
void paintPictureCover(QPainter &painter, const QRectF &box, const QImage &image) {
    // The image must not be null, since its scaled size is a divisor below. The crop is worked out
    // at the scaled size and then converted back to image pixels: a 400x200 image in a 100x100 box
    // scales to 200x100, so 50 is cut at each side, and the source is the 200x200 square that
    // starts at x 100.
    const QSizeF covered = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF source((covered.width() - box.width()) / 2 * image.width() / covered.width(),
                        (covered.height() - box.height()) / 2 * image.height() / covered.height(),
                        box.width() * image.width() / covered.width(), box.height() * image.height() / covered.height());
    painter.drawImage(box, image, source);
}

// Draws progress clockwise from the top, or a fixed three-quarter arc when there is no value.
// Angles are in sixteenths of a degree and negative spans run clockwise, so 0.25 gives a span of
// -1440. The ring is inset by 1 to keep the pen, 2 wide, inside the box.
void paintAttachmentRing(QPainter &painter, const QRectF &box, const QColor &color, std::optional<double> value) {
    QPen pen(color, 2);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QRectF ring = box.adjusted(1, 1, -1, -1);
    if (value)
        painter.drawArc(ring, 90 * 16, -int(std::clamp(*value, 0.0, 1.0) * 360 * 16));
    else
        painter.drawArc(ring, 90 * 16, -270 * 16);
}

} // namespace

// Members initialise in the order of their declaration, so _kind and _saving read _attachment
// after it was moved in. Both are taken once: a later expiry or progress of a save shows only in a
// newly built view. The state, the pictures and the context are held by reference and must outlive
// the view.
AttachmentView::AttachmentView(AppState &state, AttachmentPictures &pictures, const ChatPieceContext &context,
                               AttachmentRef attachment, QColor color)
    : _state(state), _pictures(pictures), _context(context), _attachment(std::move(attachment)),
      _color(std::move(color)), _kind(kindOf(_attachment, state.mediaExpired(_attachment))),
      _saving(state.saving(_attachment)) {}

// Expiry is tested first because an expired attachment gets the placeholder whatever its type.
// Audio, and images that isInlineImage declines, end up as documents.
AttachmentView::Kind AttachmentView::kindOf(const AttachmentRef &attachment, bool expired) {
    if (expired)
        return Kind::expired;
    if (isInlineImage(attachment.mime))
        return Kind::photo;
    if (attachment.mime.startsWith(QLatin1String("video/")))
        return Kind::video;
    return Kind::document;
}

QSize AttachmentView::photoTileSize(QSize picture) {
    // Unknown dimensions get a fixed box, which also keeps a zero height out of the division
    // below.
    if (picture.width() < 1 || picture.height() < 1)
        return {160, 120};
    const double ratio = double(picture.width()) / picture.height();
    // As large as the bounds allow at the picture's proportions, then held within them (the picture covers).
    double width = 300;
    double height = width / ratio;
    if (height > 320) {
        height = 320;
        width = height * ratio;
    }
    // A 1600x1200 picture gives 300x225 and a 500x1000 one 160x320. Extreme shapes lose their
    // proportions here: 2000x200 would be 300x30 and becomes 300x80, and 100x1000 would be 32x320
    // and becomes 120x320. Small pictures are enlarged, so 30x30 gives 300x300.
    return {int(std::lround(std::clamp(width, 120.0, 300.0))), int(std::lround(std::clamp(height, 80.0, 320.0)))};
}

// A 1920x1080 video gives 146.25. An upright 1080x1920 one has a ratio of 0.5625, which is raised
// to 0.6 and gives about 433 instead of 462.
qreal AttachmentView::videoTileHeight(qint64 width, qint64 height) {
    const qreal ratio = width >= 1 && height >= 1 ? std::clamp(qreal(width) / height, 0.6, 1.9) : 16.0 / 9.0;
    return videoTileWidth / ratio;
}

// Scales the colour's own alpha instead of replacing it: a colour at 0.5 faded by 0.7 ends at
// 0.35.
QColor AttachmentView::faded(qreal opacity) const {
    QColor color = _color;
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

QString AttachmentView::sizeText() const { return formatSize(_context.locale, _attachment.size); }

QString AttachmentView::fileIcon() const {
    if (_attachment.mime.startsWith(QLatin1String("audio/")))
        return QStringLiteral("music_note");
    if (_attachment.mime == QLatin1String("application/pdf"))
        return QStringLiteral("picture_as_pdf");
    return QStringLiteral("insert_drive_file");
}

// Requiring a local copy means that no page is requested for a document that is not on the device.
// Layout evaluates this and leaves its answer in _preview; painting goes by that rectangle, so a
// copy that arrives between the two cannot make them disagree.
bool AttachmentView::showsPreview() const {
    return _kind == Kind::document && hasPdfPreviewSize(_attachment) && _state.hasLocalCopy(_attachment);
}

// The first call starts the photo's load, so even measuring the view triggers it. The result can
// change once the picture is decoded or has failed, and the row then needs a new layout.
QSize AttachmentView::photoSize() const {
    // The decoded picture's proportions, else those the sender recorded; the plain box while neither is known
    // and after a failure.
    const AttachmentPictures::Picture picture = _pictures.photo(_attachment);
    if (!picture.image.isNull())
        return photoTileSize(picture.image.size());
    if (picture.status == AttachmentPictures::Status::failed)
        return {160, 120};
    return photoTileSize(QSize(int(_attachment.width), int(_attachment.height)));
}

int AttachmentView::naturalWidth(int available) const {
    switch (_kind) {
    case Kind::expired:
        return std::min(available, expiredBoxWidth);
    case Kind::photo:
        return std::min(available, photoSize().width());
    case Kind::video:
        return std::min(available, videoTileWidth);
    case Kind::document:
        break;
    }
    // With a preview the row has a fixed width, independent of the name's length.
    if (showsPreview())
        return std::min(available, pdfFileRowWidth);
    const QFontMetrics name(attachmentNameFont(_context));
    const QFontMetrics small(attachmentFont(_context, 12));
    // The name is measured as a single line, so a short one keeps the bubble narrow: a text 100
    // wide gives 10 + 32 + 10 + 100 + 10 + 20 + 10 = 192. A name too long for the available width
    // is broken into lines by heightForWidth.
    const int text = std::max(name.horizontalAdvance(_attachment.name), small.horizontalAdvance(sizeText()));
    return std::min(available, fileRowPad + fileIconSize + 10 + text + 10 + fileTrailing + fileRowPad);
}

int AttachmentView::heightForWidth(int width) {
    width = naturalWidth(width);
    // Cleared first because not every kind sets them: a rectangle left from an earlier layout
    // would still be painted or take taps.
    _preview = _download = {};
    _nameLines.clear();
    const QFontMetrics small(attachmentFont(_context, 12));
    switch (_kind) {
    case Kind::expired: {
        const bool strip = _attachment.mime.startsWith(QLatin1String("video/")) && _attachment.thumbnailId != 0;
        const bool document = !isInlineImage(_attachment.mime) && !_attachment.mime.startsWith(QLatin1String("video/")) &&
                              !_attachment.mime.startsWith(QLatin1String("audio/"));
        int text = QFontMetrics(attachmentFont(_context, 13)).height();
        if (document) {
            // The subtracted parts are the side padding, the icon and the gap after it, as in
            // paintExpired: a box 300 wide leaves 240 for the name.
            _nameLines = toolkit::elidedLines(_attachment.name, attachmentNameFont(_context), width - 2 * 12 - 26 - 10, 2);
            text += int(_nameLines.size()) * QFontMetrics(attachmentNameFont(_context)).lineSpacing();
        }
        // The icon's 26 is the least content height, so a note 18 high gives a box of 50, or 180
        // with the strip.
        _box = QRect(0, 0, width, (strip ? expiredPosterStrip : 0) + std::max(26, text) + 2 * 12);
        break;
    }
    case Kind::photo:
        // Only the width is cut down in a narrow bubble. The height stays, and painting crops the
        // picture to cover the box.
        _box = QRect(QPoint(0, 0), QSize(width, photoSize().height()));
        break;
    case Kind::video:
        _box = QRect(0, 0, width, int(std::lround(videoTileHeight(_attachment.width, _attachment.height))));
        // QRect::right() is the last pixel inside, so in a tile 260 wide the button covers x 219
        // to 254.
        _download = QRect(_box.right() - 40, 4, 36, 36);
        break;
    case Kind::document: {
        int top = 0;
        if (showsPreview()) {
            _preview = QRect(fileRowPad, fileRowPad, width - 2 * fileRowPad, pdfPreviewHeight);
            // The row brings its own top padding, so one padding is taken off to leave just the
            // gap. The preview covers y 10 to 139, top becomes 138, and the row's content starts
            // at 148 at the earliest, 8 below the preview.
            top = _preview.bottom() + 1 + pdfPreviewGap - fileRowPad;
        }
        const int textWidth = width - 2 * fileRowPad - fileIconSize - 10 - 10 - fileTrailing;
        // The floor of 20 keeps the width positive when the bubble is narrower than the row's
        // fixed parts.
        _nameLines = toolkit::elidedLines(_attachment.name, attachmentNameFont(_context), std::max(20, textWidth), 2);
        const int text = int(_nameLines.size()) * QFontMetrics(attachmentNameFont(_context)).lineSpacing() + small.height();
        const int row = std::max(fileIconSize, text) + 2 * fileRowPad;
        _box = QRect(0, 0, width, top + row);
        // A tap on a PDF's row opens it, so saving needs a button of its own; for other documents
        // the whole row saves. The target is 36x36 around the 20 wide icon, centred on the row and
        // not on the whole box, which may include a preview.
        if (isPdf(_attachment))
            _download = QRect(width - fileRowPad - fileTrailing - 8, top + row / 2 - 18, fileTrailing + 16, 36);
        break;
    }
    }
    return _box.height();
}

void AttachmentView::paint(QPainter &painter, const QRect &rect) {
    painter.save();
    painter.translate(rect.topLeft());
    painter.setRenderHint(QPainter::Antialiasing);
    switch (_kind) {
    case Kind::expired:
        paintExpired(painter);
        break;
    case Kind::photo:
        paintPhoto(painter);
        break;
    case Kind::video:
        paintVideo(painter);
        break;
    case Kind::document:
        paintFile(painter);
        break;
    }
    painter.restore();
}

void AttachmentView::paintExpired(QPainter &painter) const {
    QPainterPath clip;
    clip.addRoundedRect(_box, 10, 10);
    painter.fillPath(clip, faded(0.06));
    const QString &mime = _attachment.mime;
    int top = 12;
    if (mime.startsWith(QLatin1String("video/")) && _attachment.thumbnailId != 0)
        top += expiredPosterStrip;
    QString icon = QStringLiteral("insert_drive_file");
    if (isInlineImage(mime))
        icon = QStringLiteral("hide_image");
    else if (mime.startsWith(QLatin1String("video/")))
        icon = QStringLiteral("videocam_off");
    else if (mime.startsWith(QLatin1String("audio/")))
        icon = QStringLiteral("mic_off");
    toolkit::paintIcon(painter, QRectF(12, top, 26, 26), icon, faded(0.7));
    const int left = 12 + 26 + 10;
    const int width = _box.width() - left - 12;
    int y = top;
    // Layout fills the name lines for expired documents only; an expired photo, video or audio
    // shows just the note. The font, the width and the limit of two lines match the layout, so the
    // step down by the stored line count lands below the drawn name.
    if (!_nameLines.isEmpty()) {
        const QFont font = attachmentNameFont(_context);
        toolkit::drawElidedLines(painter, QRectF(left, y, width, 200), _attachment.name, font, _color, 2);
        y += int(_nameLines.size()) * QFontMetrics(font).lineSpacing();
    }
    const QFont note = attachmentFont(_context, 13);
    painter.setFont(note);
    painter.setPen(faded(0.7));
    painter.drawText(QRect(left, y, width, QFontMetrics(note).height()), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(note).elidedText(l10n::tr(_context.locale, QStringLiteral("media_expired")),
                                                   Qt::ElideRight, width));
}

void AttachmentView::paintPhoto(QPainter &painter) const {
    const AttachmentPictures::Picture picture = _pictures.photo(_attachment);
    QPainterPath clip;
    clip.addRoundedRect(_box, 10, 10);
    if (!picture.image.isNull()) {
        const bool gif = _attachment.mime == QLatin1String("image/gif");
        // Both settings are read at each paint, so a change takes effect with the next repaint.
        const bool moving = gif && _state.device().gifAutoplay() && !toolkit::motion::reduced();
        const QImage frame = moving ? _pictures.gifs().frame(_attachment) : QImage();
        painter.save();
        painter.setClipPath(clip);
        // The still picture stands in while the moving GIF has no frame to give.
        paintPictureCover(painter, _box, frame.isNull() ? picture.image : frame);
        painter.restore();
        if (gif && !moving) {
            // The GIF stands still on its first frame; the viewer animates it.
            const QPointF centre = QRectF(_box).center();
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, 138));
            painter.drawEllipse(centre, 24, 24);
            QFont badge = _context.theme.font(TextStyle::labelSmall);
            badge.setPixelSize(14);
            badge.setWeight(QFont::Bold);
            painter.setFont(badge);
            painter.setPen(Qt::white);
            painter.drawText(QRectF(centre.x() - 24, centre.y() - 24, 48, 48), Qt::AlignCenter, QStringLiteral("GIF"));
        }
        return;
    }
    painter.fillPath(clip, faded(0.08));
    const QRectF middle(_box.center().x() - 12, _box.center().y() - 12, 24, 24);
    if (picture.status == AttachmentPictures::Status::failed)
        toolkit::paintIcon(painter, middle, QStringLiteral("broken_image"), faded(0.7));
    else
        paintAttachmentRing(painter, middle.adjusted(4, 4, -4, -4), _color, std::nullopt);
}

void AttachmentView::paintVideo(QPainter &painter) const {
    QPainterPath clip;
    clip.addRoundedRect(_box, 10, 10);
    painter.fillPath(clip, QColor(0x20, 0x20, 0x20));
    // Without a poster the dark ground stays, and the play mark and texts are drawn just the same.
    const QImage poster = _pictures.poster(_attachment).image;
    painter.save();
    painter.setClipPath(clip);
    if (!poster.isNull())
        paintPictureCover(painter, _box, poster);
    // Keeps the white marks readable over any poster.
    QLinearGradient shade(_box.topLeft(), _box.bottomLeft());
    // The dark is strongest where the marks are: the download button at the top and the text line
    // at the bottom. In a tile 146 high it fades out at about y 51 and then deepens again to the
    // bottom edge.
    shade.setColorAt(0, QColor(0, 0, 0, 89));
    shade.setColorAt(0.35, QColor(0, 0, 0, 0));
    shade.setColorAt(1, QColor(0, 0, 0, 140));
    painter.fillRect(_box, shade);
    painter.restore();
    const QPointF centre = _box.center();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 46));
    painter.drawEllipse(centre, 28, 28);
    toolkit::paintIcon(painter, QRectF(centre.x() - 18, centre.y() - 18, 36, 36), QStringLiteral("play_arrow"), Qt::white);
    toolkit::paintIcon(painter, QRectF(_download).adjusted(6, 6, -6, -6), QStringLiteral("download"), Qt::white);
    const QFont font = attachmentFont(_context, 12);
    painter.setFont(font);
    const int line = QFontMetrics(font).height();
    const QRect bottom(10, _box.bottom() - 8 - line, _box.width() - 20, line);
    toolkit::paintIcon(painter, QRectF(bottom.left(), bottom.center().y() - 8, 16, 16), QStringLiteral("videocam"), Qt::white);
    painter.setPen(Qt::white);
    // An unknown length is left out instead of being shown as zero. The shift of 20 clears the
    // icon, 16 wide, and a gap of 4.
    if (_attachment.durationMs >= 1)
        painter.drawText(bottom.adjusted(20, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, voice::timeText(_attachment.durationMs));
    painter.setPen(QColor(255, 255, 255, 179));
    painter.drawText(bottom, Qt::AlignRight | Qt::AlignVCenter, sizeText());
}

void AttachmentView::paintFile(QPainter &painter) const {
    painter.setPen(Qt::NoPen);
    painter.setBrush(faded(0.06));
    painter.drawRoundedRect(_box, 8, 8);
    if (!_preview.isEmpty()) {
        QPainterPath clip;
        clip.addRoundedRect(_preview, 6, 6);
        painter.fillPath(clip, Qt::white);
        const QImage page = _pictures.pdfPage(_attachment).image;
        // A page still loading and one that failed look the same here: the file icon on white.
        if (page.isNull()) {
            toolkit::paintIcon(painter, QRectF(_preview.center().x() - 16, _preview.center().y() - 16, 32, 32), fileIcon(),
                               QColor(0x61, 0x61, 0x61));
        } else {
            // The page spans the width, anchored at the top: a tall page shows its upper part.
            painter.save();
            painter.setClipPath(clip);
            // The height follows from the page's proportions and may exceed the preview, where the
            // clip cuts it: a page of 300x424 drawn 220 wide is about 311 high, of which the upper
            // 130 show.
            const qreal height = qreal(page.height()) * _preview.width() / page.width();
            painter.drawImage(QRectF(_preview.left(), _preview.top(), _preview.width(), height), page);
            painter.restore();
        }
    }
    // Repeats the offset from heightForWidth; the two must stay equal for the row to fill the rest
    // of the box and for the download icon to sit in its target.
    const int top = _preview.isEmpty() ? 0 : _preview.bottom() + 1 + pdfPreviewGap - fileRowPad;
    const int rowHeight = _box.height() - top;
    toolkit::paintIcon(painter, QRectF(fileRowPad, top + (rowHeight - fileIconSize) / 2.0, fileIconSize, fileIconSize), fileIcon(), _color);
    const QFont name = attachmentNameFont(_context);
    const QFont small = attachmentFont(_context, 12);
    const int textLeft = fileRowPad + fileIconSize + 10;
    const int textWidth = _box.width() - textLeft - 10 - fileTrailing - fileRowPad;
    const int textHeight = int(_nameLines.size()) * QFontMetrics(name).lineSpacing() + QFontMetrics(small).height();
    // Name and size are centred as one block, with the size on the block's last line.
    const int textTop = top + (rowHeight - textHeight) / 2;
    toolkit::drawElidedLines(painter, QRectF(textLeft, textTop, textWidth, 400), _attachment.name, name, _color, 2);
    painter.setFont(small);
    painter.setPen(faded(0.7));
    painter.drawText(QRect(textLeft, textTop + textHeight - QFontMetrics(small).height(), textWidth,
                           QFontMetrics(small).height()),
                     Qt::AlignLeft | Qt::AlignVCenter, sizeText());
    const QRectF end(_box.width() - fileRowPad - fileTrailing, top + (rowHeight - fileTrailing) / 2.0, fileTrailing, fileTrailing);
    // A running save replaces the icon with its progress. A PDF keeps the icon, as its button
    // stays in place.
    if (!isPdf(_attachment) && _saving)
        paintAttachmentRing(painter, end, _color, *_saving);
    else
        toolkit::paintIcon(painter, end, QStringLiteral("download"), faded(0.8));
}

ChatRowHit AttachmentView::hitAt(const QPoint &point) const {
    const QString id = QString::number(_attachment.id);
    // The button lies inside the box, so it is tested first; otherwise a tap on it would open the
    // video or PDF. Before any layout both rectangles are empty and no point hits.
    if (!_download.isEmpty() && _download.contains(point))
        return {QStringLiteral("save"), id};
    if (!_box.contains(point))
        return {};
    switch (_kind) {
    case Kind::expired:
        return {};
    case Kind::photo:
        return {QStringLiteral("photo"), id};
    case Kind::video:
        return {QStringLiteral("video"), id};
    case Kind::document:
        return {isPdf(_attachment) ? QStringLiteral("pdf") : QStringLiteral("save"), id};
    }
    return {};
}

QList<ChatRowItem> AttachmentView::items() const {
    QList<ChatRowItem> found;
    const QString name = accessibleText();
    // The main item's action comes from hitAt, so it stays the same as a tap's. The probe point is
    // at mid-width, 2 above the bottom, to miss the download button: in a 260x146 video tile it is
    // (130, 144), while the button ends at y 39. An expired attachment gives no hit and so no
    // item.
    if (const ChatRowHit hit = hitAt(_box.topLeft() + QPoint(_box.width() / 2, _box.height() - 2)); !hit.isEmpty()) {
        // A video's tile is its play mark.
        const QString label = _kind == Kind::video ? l10n::tr(_context.locale, QStringLiteral("play")) + QStringLiteral(", ") + name : name;
        found.append({_box, hit, label});
    }
    // Only videos and PDFs have this second item; for other documents the main item already saves.
    if (!_download.isEmpty())
        found.append({_download, {QStringLiteral("save"), QString::number(_attachment.id)},
                      l10n::tr(_context.locale, QStringLiteral("download"))});
    return found;
}

// The expiry note takes the place of the size, as it does in the painted box.
QString AttachmentView::accessibleText() const {
    if (_kind == Kind::expired)
        return _attachment.name + QStringLiteral(", ") + l10n::tr(_context.locale, QStringLiteral("media_expired"));
    return _attachment.name + QStringLiteral(", ") + sizeText();
}
