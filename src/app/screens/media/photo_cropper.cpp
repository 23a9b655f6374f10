/*
 * Lets a picture be cut to a square by hand and turned into a fixed-size JPEG. Bytes are decoded
 * on a worker, shown in a widget that keeps a zoom, an offset and a square in its own coordinates,
 * and mapped back to picture pixels when the user saves. The cut leaves the page as PNG through
 * the overlay host, and a second worker step flattens, scales and compresses it. Widget state is
 * touched only between the awaits, and code that resumes after one checks a QPointer before using
 * a widget again. Changes to the zoom or the offset are followed by a correction that keeps the
 * picture under the whole square.
 */
#include "screens/media/photo_cropper.h"
#include "screens/media/white_label.h"

#include "api/api_exception.h"
#include "api/detached.h"
#include "l10n/l10n.h"
#include "platform/media_picker.h"
#include "toolkit/icons.h"
#include "toolkit/overlay_host.h"
#include "toolkit/snack_bar_host.h"
#include "toolkit/theme.h"
#include "widgets/buttons.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

using namespace std::chrono_literals;

namespace {

Q_LOGGING_CATEGORY(lcCropper, "velmora.screens.cropper")

constexpr int squareJpegSide = 512;
constexpr int squareJpegQuality = 88;
constexpr qreal cropZoomStep = 0.05;
// A factor on top of the fitted scale, not picture pixels per screen pixel: zoom 1 is the whole
// picture in view.
constexpr qreal cropMaxZoom = 8;
// Limits only the dragging of a handle; setSquare() and resetSquare() may give a smaller square.
constexpr qreal cropMinSide = 48;
constexpr qreal cropHandleBox = 40;
constexpr qreal cropHandleInset = 8;
constexpr qreal cropMargin = 16;

// Undecodable bytes come back as a null image, which the caller reports through ready(false). The
// premultiplied format spares the painter a conversion on each repaint.
QImage decodeCropPicture(const QByteArray &bytes) {
    QImage image = QImage::fromData(bytes);
    return image.isNull() ? image : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// PNG loses nothing and keeps transparency, so the cut is compressed with loss only once, later in
// toSquareJpeg().
QByteArray pngOf(const QImage &image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The frame over the crop square: the circle that round avatars show, and the square's edge.
void paintCropFrame(QPainter &painter, const QRectF &area) {
    // The one pixel taken off keeps the white ring, two pixels wide, inside the square: a side of
    // 200 gives radius 99, and the stroke covers 98 to 100. The wider dark ring is drawn first so
    // that it shows on both sides of the white one and keeps it visible on bright pictures.
    const qreal radius = std::min(area.width(), area.height()) / 2 - 1;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0, 0, 0, 140), 5));
    painter.drawEllipse(area.center(), radius, radius);
    painter.setPen(QPen(Qt::white, 2));
    painter.drawEllipse(area.center(), radius, radius);
    painter.setPen(QPen(QColor(255, 255, 255, 153), 1));
    // Half a pixel inwards, the one-pixel line falls within the square instead of straddling its
    // edge.
    painter.drawRect(area.adjusted(0.5, 0.5, -0.5, -0.5));
}

// A corner handle: a white disc with a dark rim, inset within the handle's box.
void paintHandleDot(QPainter &painter, const QRectF &box) {
    painter.setPen(QPen(QColor(0, 0, 0, 138), 2));
    painter.setBrush(Qt::white);
    painter.drawEllipse(box.adjusted(cropHandleInset, cropHandleInset, -cropHandleInset, -cropHandleInset));
}

// The manager must stay the first member: the library only knows a pointer to it, and leaveJpeg()
// casts that pointer back to the whole struct to reach the jump buffer.
struct JpegFailure {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg requires that its error handler does not return, and its default one ends the process.
// The jump lands at the setjmp in compressJpeg444(), skipping destructors on the way.
[[noreturn]] void leaveJpeg(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegFailure *>(info->err)->jump, 1); }

// Compresses into a buffer that the library allocates (freed by the caller). Only plain values live here, as
// the library's errors jump back to the start.
bool compressJpeg444(const QImage &picture, int quality, unsigned char **buffer, unsigned long *size) {
    jpeg_compress_struct info{};
    JpegFailure failure{};
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = leaveJpeg;
    // The first pass gets 0 and goes on; an error in a later library call comes back here with 1.
    // As info starts out zeroed, destroying it is valid even if creating it was what failed.
    if (setjmp(failure.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, buffer, size);
    info.image_width = JDIMENSION(picture.width());
    info.image_height = JDIMENSION(picture.height());
    // Three bytes a pixel in the order red, green, blue, so the picture must be Format_RGB888;
    // another format would be read with the wrong stride between pixels.
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    // Has to come after jpeg_set_defaults(), which would halve the colour channels in both
    // directions, and before compression starts. With factors of 1 throughout, a 512 x 512 picture
    // keeps 512 x 512 colour samples instead of 256 x 256.
    for (int channel = 0; channel < info.num_components; ++channel) {
        info.comp_info[channel].h_samp_factor = 1;
        info.comp_info[channel].v_samp_factor = 1;
    }
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // Rows are fetched one at a time because QImage pads them to four bytes: five pixels take
        // 15 bytes but the next row starts after 16. The cast only satisfies the library's
        // signature; the samples are not written to.
        auto *line = const_cast<JSAMPLE *>(picture.constScanLine(int(info.next_scanline)));
        jpeg_write_scanlines(&info, &line, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

// A JPEG of an RGB888 picture with every colour channel at full resolution (4:4:4), which Qt's writer only
// does from quality 90 on.
QByteArray jpeg444(const QImage &picture, int quality) {
    // A null buffer with size 0 tells jpeg_mem_dest() to allocate the memory itself with malloc,
    // hence std::free() below once the bytes are copied into the QByteArray.
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    const bool written = compressJpeg444(picture, quality, &buffer, &size);
    QByteArray jpeg = written ? QByteArray(reinterpret_cast<const char *>(buffer), qsizetype(size)) : QByteArray();
    std::free(buffer);
    if (jpeg.isEmpty())
        throw ApiException(0, QStringLiteral("invalid_image"), QStringLiteral("the photo cannot be written as JPEG"));
    return jpeg;
}

QLabel *cropLabel(const QString &text, QWidget *parent, int pixels, int weight, qreal opacity) {
    QLabel *label = whiteLabel(parent, pixels, weight, opacity);
    label->setText(text);
    return label;
}

// The crop page: a black top bar with the way back, the title and "save"; the cropper; the hint under it.
class PhotoCropPage : public QWidget {
public:
    // The locale is set first, since the texts below are looked up with locale(). The order at the
    // end matters too: ready is connected before setPicture() starts decoding, so the outcome
    // cannot be missed.
    PhotoCropPage(const QByteArray &picture, const QLocale &language, QWidget *parent = nullptr) : QWidget(parent) {
        setLocale(language);
        setObjectName(QStringLiteral("crop-page"));
        setAutoFillBackground(true);
        QPalette black = palette();
        black.setColor(QPalette::Window, Qt::black);
        setPalette(black);
        const QLocale here = locale();
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto *bar = new QWidget(this);
        bar->setFixedHeight(56);
        auto *row = new QHBoxLayout(bar);
        row->setContentsMargins(4, 0, 8, 0);
        auto *back = new QToolButton(bar);
        back->setObjectName(QStringLiteral("crop-back"));
        back->setAutoRaise(true);
        back->setIcon(toolkit::icon(QStringLiteral("arrow_back"), Qt::white));
        back->setIconSize(QSize(24, 24));
        back->setFixedSize(44, 44);
        // White on the black bar whatever the theme: only a faint round when pointed at or focused.
        back->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; border-radius: 22px; }"
                                           "QToolButton:hover, QToolButton:focus { background: rgba(255, 255, 255, 40); }"));
        back->setToolTip(l10n::tr(here, QStringLiteral("back")));
        back->setAccessibleName(back->toolTip());
        connect(back, &QToolButton::clicked, this, [this] { toolkit::OverlayHost::finish(this, {}); });
        row->addWidget(back);
        QLabel *title = cropLabel(l10n::tr(here, QStringLiteral("crop_photo")), bar, 20, 500, 1.0);
        title->setObjectName(QStringLiteral("crop-title"));
        row->addWidget(title, 1);
        _save = new KitButton(l10n::tr(here, QStringLiteral("save")), KitButton::Style::text, bar);
        _save->setObjectName(QStringLiteral("crop-save"));
        _save->setAccent(Qt::white);
        QFont strong = _save->font();
        strong.setWeight(QFont::DemiBold);
        _save->setFont(strong);
        // Stays off until the area reports a decoded picture, so an undecodable one can only be
        // left through the back button.
        _save->setEnabled(false);
        connect(_save, &QAbstractButton::clicked, this, [this] { save(); });
        row->addWidget(_save);
        column->addWidget(bar);
        area = new PhotoCropArea(this);
        area->setObjectName(QStringLiteral("crop-area"));
        area->setAccessibleName(l10n::tr(here, QStringLiteral("crop_photo")));
        area->setAccessibleDescription(l10n::tr(here, QStringLiteral("crop_hint")));
        column->addWidget(area, 1);
        QLabel *hint = cropLabel(l10n::tr(here, QStringLiteral("crop_hint")), this, 14, 400, 0.7);
        hint->setObjectName(QStringLiteral("crop-hint"));
        hint->setAlignment(Qt::AlignCenter);
        hint->setWordWrap(true);
        hint->setContentsMargins(16, 16, 16, 16);
        column->addWidget(hint);
        connect(area, &PhotoCropArea::ready, this, [this](bool decoded) { _save->setEnabled(decoded && !_cropping); });
        area->setPicture(picture);
        // Focus given to the page goes on to the area, which handles the zoom and arrow keys.
        setFocusProxy(area);
    }

    PhotoCropArea *area;

protected:
    void showEvent(QShowEvent *event) override {
        // The zero timer puts off taking the focus until control is back in the event loop, after
        // the showing is done.
        QWidget::showEvent(event);
        // The keys move and zoom the picture from the start.
        QTimer::singleShot(0, area, [crop = QPointer<PhotoCropArea>(area)] {
            if (crop)
                crop->setFocus(Qt::OtherFocusReason);
        });
    }

private:
    // One crop at a time: "save" stays disabled until the crop failed (a crop that worked closes the page).
    void save() {
        if (_cropping)
            return;
        _cropping = true;
        _save->setEnabled(false);
        // The picture and the rectangle are taken here, on the interface thread, so dragging or
        // zooming during the cut no longer changes the result.
        runDetached(cut(this, area->picture(), area->cropRect()), lcCropper(), "crop: ");
    }

    // Cuts the square out on a worker and closes the page with it, or tells of the failure.
    static QCoro::Task<> cut(QPointer<PhotoCropPage> self, QImage picture, QRect part) {
        // The empty case is tested first because QImage::copy() takes a null rectangle to mean the
        // whole picture. Empty bytes stand for failure, also when the PNG cannot be written.
        auto cutting = QtConcurrent::run([picture, part] {
            return part.isEmpty() || picture.isNull() ? QByteArray() : pngOf(picture.copy(part));
        });
        const QByteArray cropped = co_await cutting;
        // The page may have been closed while the worker ran; then there is nothing left to finish
        // or to re-enable.
        if (!self)
            co_return;
        if (!cropped.isEmpty()) {
            toolkit::OverlayHost::finish(self, QVariant(cropped));
            co_return;
        }
        // Cleared only on failure, so that the user can try again. Without a snack bar host the
        // button coming back is the only sign.
        self->_cropping = false;
        self->_save->setEnabled(self->area->hasPicture());
        if (auto *snacks = toolkit::SnackBarHost::of(self))
            snacks->show({l10n::tr(self->locale(), QStringLiteral("crop_failed")), 4s,
                          toolkit::Theme::current().color(toolkit::ColorRole::error)});
    }

    KitButton *_save;
    // True from the press of "save" until a failed cut. The ready handler checks it as well, so a
    // decoding that ends during a cut does not enable the button.
    bool _cropping = false;
};

} // namespace

// Works on any thread, as it uses only QImage and no widget; pickAndCropPhoto() runs it on a
// worker. The aspect ratio is ignored in the scaling: the crop page hands over squares, but an 800
// x 600 input would be squeezed to 512 x 512.
QByteArray toSquareJpeg(const QByteArray &bytes) {
    const QImage decoded = QImage::fromData(bytes);
    if (decoded.isNull())
        throw ApiException(0, QStringLiteral("invalid_image"), QStringLiteral("the cropped picture cannot be decoded"));
    QImage canvas(decoded.size(), QImage::Format_RGB888);
    // A new QImage holds undefined pixels, and RGB888 has no transparency, so this white is what
    // shows through wherever the picture is transparent.
    canvas.fill(Qt::white);
    {
        // The inner block ends the painter before the canvas is read for scaling.
        QPainter painter(&canvas);
        painter.drawImage(QPoint(0, 0), decoded);
    }
    // Qt's smooth scaling stands in for cubic interpolation. A fresh image carries no text or profile of the
    // picked one.
    const QImage square = canvas.scaled(squareJpegSide, squareJpegSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return jpeg444(square, squareJpegQuality);
}

PhotoCropArea::PhotoCropArea(QWidget *parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(160, 160);
}

// Returns at once; until the worker is done, the previous picture, if there is one, stays in
// place.
void PhotoCropArea::setPicture(const QByteArray &bytes) {
    _decoding = true;
    update();
    // The lambda captures nothing and takes its inputs as parameters by value: these are kept in
    // the coroutine's frame, while captures would die with the lambda when setPicture() returns.
    auto decode = [](QPointer<PhotoCropArea> self, QByteArray bytes) -> QCoro::Task<> {
        auto decoding = QtConcurrent::run([bytes] { return decodeCropPicture(bytes); });
        const QImage picture = co_await decoding;
        if (!self)
            co_return;
        self->_decoding = false;
        self->_picture = picture;
        // Zoom and offset are reset before resetSquare(), which derives the square from them.
        // ready comes last, so its listeners see the finished state. After a failed decoding the
        // picture is null, the square empty and cropRect() empty.
        self->_zoom = 1;
        self->_offset = {};
        self->resetSquare();
        self->update();
        Q_EMIT self->ready(!picture.isNull());
    };
    runDetached(decode(this, bytes), lcCropper(), "crop picture: ");
}

// The largest scale at which the whole picture fits inside the margins; small pictures are
// enlarged. An area of 432 x 632 leaves 400 x 600, so an 800 x 600 picture gets min(0.5, 1) = 0.5.
// The floor of 0.01 keeps the scale positive in an area smaller than its margins, as cropRect()
// divides by it.
qreal PhotoCropArea::fittedScale() const {
    if (_picture.isNull())
        return 1;
    const QSizeF room = QSizeF(size()) - QSizeF(2 * cropMargin, 2 * cropMargin);
    return std::max<qreal>(0.01, std::min(room.width() / _picture.width(), room.height() / _picture.height()));
}

// Computed afresh from the widget's size, the zoom and the offset, so no stored rectangle can go
// stale. In the 432 x 632 area, an 800 x 600 picture at zoom 1 without offset covers 400 x 300
// from (16, 166).
QRectF PhotoCropArea::pictureRect() const {
    const QSizeF shown = QSizeF(_picture.size()) * fittedScale() * _zoom;
    const QPointF centre = QRectF(rect()).center() + _offset;
    return {centre - QPointF(shown.width() / 2, shown.height() / 2), shown};
}

// The largest square the shown picture holds, centred on it: a picture shown at 400 x 300 from
// (16, 166) gives side 300 at (66, 166).
void PhotoCropArea::resetSquare() {
    const QRectF picture = pictureRect();
    const qreal side = std::min(picture.width(), picture.height());
    _square = QRectF(picture.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
}

void PhotoCropArea::setSquare(const QRectF &square) {
    _square = square;
    keepSquareCovered();
    update();
}

// Undoes the shown scale, fitting and zoom together. With the picture at (16, 166), scale 0.5 and
// a square of 300 at (66, 166), left is (66 - 16) / 0.5 = 100, top 0 and the side 600.
QRect PhotoCropArea::cropRect() const {
    if (_picture.isNull() || _square.isEmpty())
        return {};
    const QRectF picture = pictureRect();
    const qreal scale = picture.width() / _picture.width();
    const QRectF part((_square.left() - picture.left()) / scale, (_square.top() - picture.top()) / scale,
                      _square.width() / scale, _square.height() / scale);
    // A square in whole pixels, inside the picture.
    const int side = std::min({int(std::lround(part.width())), _picture.width(), _picture.height()});
    // Rounding the side and the position separately could put the square one pixel outside, so the
    // position is held to what the side leaves free. The side is limited first, which keeps the
    // upper bound from going below 0.
    const int left = std::clamp(int(std::lround(part.left())), 0, _picture.width() - side);
    const int top = std::clamp(int(std::lround(part.top())), 0, _picture.height() - side);
    return {left, top, side, side};
}

// Restores the rule that the picture covers the whole square. It must run after a change of zoom,
// offset or square, or cropRect() would have to shift the cut away from what is shown.
void PhotoCropArea::keepSquareCovered() {
    if (_picture.isNull())
        return;
    // A square larger than the picture shrinks about its centre; then the picture moves under it.
    QRectF picture = pictureRect();
    // Once the square is no larger than the picture's shorter side, closing a gap on one side
    // cannot open one opposite, so the four tests can share one rectangle. With the picture at 30
    // to 430 and the square at 10 to 310, the offset drops by 20 and the picture lies at 10 to
    // 410.
    const qreal most = std::min(picture.width(), picture.height());
    if (_square.width() > most) {
        const QPointF centre = _square.center();
        _square = QRectF(centre - QPointF(most / 2, most / 2), QSizeF(most, most));
    }
    if (picture.left() > _square.left())
        _offset.rx() -= picture.left() - _square.left();
    if (picture.right() < _square.right())
        _offset.rx() += _square.right() - picture.right();
    if (picture.top() > _square.top())
        _offset.ry() -= picture.top() - _square.top();
    if (picture.bottom() < _square.bottom())
        _offset.ry() += _square.bottom() - picture.bottom();
}

// The offset is left alone here, so the picture grows and shrinks about its own centre, not about
// the pointer, unless the square then forces a shift.
void PhotoCropArea::setZoom(qreal zoom) {
    _zoom = std::clamp<qreal>(zoom, 1, cropMaxZoom);
    keepSquareCovered();
    update();
}

void PhotoCropArea::moveBy(QPointF delta) {
    _offset += delta;
    keepSquareCovered();
    update();
}

// Corners count clockwise from the top left, 0 to 3. Painting, hit testing and dragging rely on
// this order; the opposite corner is two further on.
QRectF PhotoCropArea::handleBox(int corner) const {
    const QPointF points[] = {_square.topLeft(), _square.topRight(), _square.bottomRight(), _square.bottomLeft()};
    const QPointF at = points[corner];
    return {at - QPointF(cropHandleBox / 2, cropHandleBox / 2), QSizeF(cropHandleBox, cropHandleBox)};
}

// Gives -1 when no handle is hit. Where the boxes of a small square overlap, the lowest number
// wins.
int PhotoCropArea::handleAt(QPointF point) const {
    for (int corner = 0; corner < 4; ++corner)
        if (handleBox(corner).contains(point))
            return corner;
    return -1;
}

// The square is held in widget coordinates, which no longer match the picture once the fitted
// scale changes. It is therefore rebuilt at its largest, dropping the user's own size, while zoom
// and offset stay.
void PhotoCropArea::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (!_picture.isNull())
        resetSquare();
}

void PhotoCropArea::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.setRenderHint(QPainter::Antialiasing);
    if (_picture.isNull()) {
        // With neither a picture nor a decoding under way, the area stays plain black.
        if (!_decoding)
            return;
        QPen pen(Qt::white, 3);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        const QPointF centre = QRectF(rect()).center();
        // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock: this one
        // starts at the top and runs 270 degrees clockwise to nine o'clock.
        painter.drawArc(QRectF(centre.x() - 18, centre.y() - 18, 36, 36), 90 * 16, -270 * 16);
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(pictureRect(), _picture);
    // Taking the square out of the full rectangle leaves one shape to darken, so the picture
    // inside the square keeps its brightness.
    QPainterPath outside;
    outside.addRect(rect());
    QPainterPath inside;
    inside.addRect(_square);
    painter.fillPath(outside.subtracted(inside), QColor(0, 0, 0, 153));
    paintCropFrame(painter, _square);
    for (int corner = 0; corner < 4; ++corner)
        paintHandleDot(painter, handleBox(corner));
}

void PhotoCropArea::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || _picture.isNull())
        return QWidget::mousePressEvent(event);
    // The state at the press is kept because each move is worked out from it, not from the
    // previous move. A drag pushed past a limit thus picks up again exactly under the pointer when
    // it comes back.
    _pressAt = event->position();
    _offsetAtPress = _offset;
    _squareAtPress = _square;
    const int corner = handleAt(_pressAt);
    _dragging = corner >= 0 ? corner : 4;
}

void PhotoCropArea::mouseMoveEvent(QMouseEvent *event) {
    if (_dragging < 0)
        return;
    const QPointF moved = event->position() - _pressAt;
    if (_dragging == 4) {
        _offset = _offsetAtPress + moved;
        keepSquareCovered();
        update();
        return;
    }
    // The opposite corner stays; the side follows the larger move, within the picture and the area.
    const QPointF corners[] = {_squareAtPress.topLeft(), _squareAtPress.topRight(), _squareAtPress.bottomRight(),
                               _squareAtPress.bottomLeft()};
    // Dragging the top left (0) holds the bottom right, (0 + 2) % 4 = 2.
    const QPointF anchor = corners[(_dragging + 2) % 4];
    const QPointF held = corners[_dragging] + moved;
    // The signs tell on which side of the anchor the pointer is, so a handle pulled across the
    // anchor flips the square to the other side.
    const qreal xSign = held.x() >= anchor.x() ? 1 : -1;
    const qreal ySign = held.y() >= anchor.y() ? 1 : -1;
    const QRectF bounds = pictureRect().intersected(QRectF(rect()));
    // The longest side possible in the direction of the drag: the shorter of the two distances
    // from the anchor to the visible picture's edges.
    const qreal room = std::min(xSign > 0 ? bounds.right() - anchor.x() : anchor.x() - bounds.left(),
                                ySign > 0 ? bounds.bottom() - anchor.y() : anchor.y() - bounds.top());
    // With the anchor at (300, 300) and the held corner at (150, 200), the side is max(150, 100) =
    // 150 and the square runs from (150, 150) to (300, 300), given room for it. Where there is
    // less room than the minimum side, the room becomes the lower bound, so the bounds of the
    // clamp stay in order.
    const qreal side = std::clamp(std::max(std::abs(held.x() - anchor.x()), std::abs(held.y() - anchor.y())),
                                  std::min(cropMinSide, room), std::max<qreal>(room, 1));
    // normalized() puts the corners in order when the square extends left of or above the anchor.
    _square = QRectF(anchor, anchor + QPointF(xSign * side, ySign * side)).normalized();
    update();
}

void PhotoCropArea::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton)
        _dragging = -1;
    QWidget::mouseReleaseEvent(event);
}

void PhotoCropArea::wheelEvent(QWheelEvent *event) {
    if (_picture.isNull())
        return;
    // Each step (120 eighths of a degree) changes the scale by 0.05: away from the user zooms in.
    setZoom(_zoom + cropZoomStep * event->angleDelta().y() / 120.0);
    event->accept();
}

void PhotoCropArea::keyPressEvent(QKeyEvent *event) {
    constexpr qreal step = 20;
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        setZoom(_zoom + cropZoomStep);
        return;
    case Qt::Key_Minus:
        setZoom(_zoom - cropZoomStep);
        return;
    // The arrows name the way the square travels over the picture: Left pushes the picture to the
    // right and so brings its left part under the square.
    case Qt::Key_Left:
        moveBy({step, 0});
        return;
    case Qt::Key_Right:
        moveBy({-step, 0});
        return;
    case Qt::Key_Up:
        moveBy({0, step});
        return;
    case Qt::Key_Down:
        moveBy({0, -step});
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

// The picture is taken by value, as a coroutine's reference parameter could dangle after the first
// suspension.
QCoro::Task<std::optional<QByteArray>> cropPhoto(QWidget *context, QByteArray picture) {
    toolkit::OverlayHost *host = toolkit::OverlayHost::of(context);
    if (!host)
        co_return std::nullopt;
    auto *page = new PhotoCropPage(picture, context->locale());
    const toolkit::OverlayHost::Options options{toolkit::OverlayHost::Kind::page, {}, nullptr};
    const std::optional<QVariant> result = co_await host->show(page, options);
    // The back button finishes the page with an empty value, so an empty result counts as leaving
    // without saving, just like none at all.
    if (!result || result->toByteArray().isEmpty())
        co_return std::nullopt;
    co_return result->toByteArray();
}

QCoro::Task<std::optional<OutgoingFile>> pickAndCropPhoto(QWidget *context) {
    // The context can be destroyed during the picker or the reading, so it is tested after both.
    // After the crop page it is no longer needed and not tested again.
    const QPointer<QWidget> guard(context);
    const std::optional<OutgoingFile> picked = co_await MediaPicker::photo();
    if (!picked || !guard)
        co_return std::nullopt;
    const QByteArray bytes = co_await picked->readAsBytes();
    if (!guard)
        co_return std::nullopt;
    const std::optional<QByteArray> cropped = co_await cropPhoto(guard.data(), bytes);
    if (!cropped)
        co_return std::nullopt;
    // A std::exception is caught on the worker and becomes an empty optional, since QtConcurrent
    // would pass on one not derived from QException only as a QUnhandledException. The failure is
    // raised again below as an ApiException.
    auto converting = QtConcurrent::run([square = *cropped]() -> std::optional<QByteArray> {
        try {
            return toSquareJpeg(square);
        } catch (const std::exception &) {
            return std::nullopt;
        }
    });
    const std::optional<QByteArray> jpeg = co_await converting;
    // Never the unconverted bytes under a photo's name.
    if (!jpeg)
        throw ApiException(0, QStringLiteral("invalid_image"), QStringLiteral("the cropped picture cannot be decoded"));
    co_return OutgoingFile::inMemory(QStringLiteral("photo.jpg"), *jpeg);
}
