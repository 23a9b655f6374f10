/*
 * Runs the photo cropper at two levels: first the crop area and the JPEG conversion on their own,
 * then the whole page as a caller sees it. Generated pictures carry their coordinates in their
 * colours, so one pixel of the result tells which part was cut out. The page tests start a
 * coroutine that puts its outcome into an optional, operate the page's widgets while it is
 * suspended, and then wait for that optional to be filled. File dialogs are replaced by a fake
 * whose chosen paths the test sets before each pick.
 */
#include "api/api_exception.h"
#include "run_task.h"
#include "screens/media/photo_cropper.h"
#include "toolkit/overlay_host.h"
#include "toolkit/snack_bar_host.h"

#include "fake_file_dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A picture whose colour tells where a pixel lies: red grows to the right, green downwards.
QImage mappedPicture(QSize size) {
    // RGB32 keeps each pixel as one 32-bit QRgb, which is what the cast of the scan line below
    // relies on.
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        // The last column and row reach exactly 255: in a width of 4000, x = 3999 gives 255 and x
        // = 2000 gives 127. The lower bound of 1 keeps a side of one pixel from dividing by zero.
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgb(x * 255 / std::max(1, size.width() - 1), y * 255 / std::max(1, size.height() - 1), 128);
    }
    return image;
}

// PNG is lossless, so pictures handed on in that format keep their exact colours and the only loss
// a test measures comes from the conversion to JPEG.
QByteArray encoded(const QImage &image, const char *format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The sampling factors of each colour channel in a baseline JPEG's frame header, e.g. "11 11 11" for 4:4:4.
QString jpegSampling(const QByteArray &jpeg) {
    // The search begins behind the two bytes of the start marker and stops at FF C0, the header of
    // a baseline frame.
    for (qsizetype i = 2; i + 10 < jpeg.size(); ++i) {
        if (uchar(jpeg[i]) != 0xFF || uchar(jpeg[i + 1]) != 0xC0)
            continue;
        // Counted from the marker, byte 9 holds the number of channels, and from byte 10 each
        // channel takes three bytes: its id, its sampling factors and its quantisation table. The
        // factors therefore lie at 11, 14 and 17. The horizontal factor fills the upper four bits
        // and the vertical one the lower four, so two hexadecimal digits show both; halved colour
        // would read "22 11 11".
        QStringList factors;
        for (int channel = 0; channel < uchar(jpeg[i + 9]); ++channel)
            factors.append(QStringLiteral("%1").arg(uchar(jpeg[i + 11 + 3 * channel]), 2, 16, QLatin1Char('0')));
        return factors.join(u' ');
    }
    // A progressive JPEG has another frame marker and ends here too, so it fails a comparison with
    // "11 11 11".
    return {};
}

// Compares channel by channel and ignores alpha. The tolerance absorbs JPEG loss and scaling; on a
// mapped picture 4000 pixels wide, 8 steps of red are about 125 pixels, on one of 300 about 9.
bool near(QRgb a, QRgb b, int tolerance = 8) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

std::string rgb(QRgb colour) {
    return QStringLiteral("(%1, %2, %3)").arg(qRed(colour)).arg(qGreen(colour)).arg(qBlue(colour)).toStdString();
}

// A window with the overlay and snack-bar hosts that pages need.
struct CropWindow {
    // The hosts are children of the window, which deletes them with itself, so no pointer to them
    // is kept.
    CropWindow() {
        window.resize(800, 700);
        new toolkit::SnackBarHost(&window);
        new toolkit::OverlayHost(&window);
        window.show();
        QCoreApplication::processEvents();
    }
    // Null when no visible widget has the key. A widget inside a hidden parent counts as hidden,
    // so a page that is still in memory but no longer shown is not found.
    template <typename T = QWidget>
    T *find(const QString &key) const {
        for (T *widget : window.findChildren<T *>(key))
            if (widget->isVisible())
                return widget;
        return nullptr;
    }
    QWidget window;
};

} // namespace

TEST(PhotoCropper, SquaresOfPicturesBecome512PixelJpegsCentredOnTheCrop) {
    // The square, in fractions of the picture as the cropper shows it (left, top, side of the shorter edge).
    const struct {
        const char *what;
        QSize picture;
        std::optional<QRectF> square;
    } crops[] = {
        {"a 4000 x 3000 photo at the cropper's first square", {4000, 3000}, std::nullopt},
        {"its upper left corner", {4000, 3000}, QRectF(0, 0, 0.25, 0.25)},
        {"a 300 x 300 picture, enlarged", {300, 300}, std::nullopt},
        {"the lower part of a portrait", {1000, 2000}, QRectF(0.2, 0.6, 0.5, 0.5)},
    };
    for (const auto &crop : crops) {
        SCOPED_TRACE(crop.what);
        const QImage picture = mappedPicture(crop.picture);
        PhotoCropArea area;
        area.resize(600, 500);
        area.show();
        bool decoded = false;
        // Connected before the picture is set, so the signal cannot be missed. A failed decoding
        // leaves the flag false and the wait below ends the test.
        QObject::connect(&area, &PhotoCropArea::ready, &area, [&](bool ok) { decoded = ok; });
        area.setPicture(encoded(picture, "PNG"));
        ASSERT_TRUE(waitUntil([&] { return decoded; }));
        if (crop.square) {
            // The shown picture's rectangle follows from the first square, which spans its shorter edge.
            const QRectF first = area.square();
            // Must be read before setSquare replaces it. For the 1000 x 2000 portrait and a first
            // square 300 wide, the scale is 0.3 and the square's centre is the picture's centre.
            // The fractions 0.2, 0.6 and 0.5 then give a square 60 right and 360 below the origin
            // with a side of 150, which is 500 picture pixels from (200, 1200).
            const qreal shorter = first.width();
            const qreal scale = shorter / std::min(crop.picture.width(), crop.picture.height());
            const QPointF origin = first.center() - QPointF(crop.picture.width(), crop.picture.height()) * scale / 2;
            area.setSquare(QRectF(origin + QPointF(crop.square->left() * crop.picture.width(),
                                                   crop.square->top() * crop.picture.height()) * scale,
                                  QSizeF(crop.square->width(), crop.square->width()) * shorter));
        }
        const QRect part = area.cropRect();
        EXPECT_EQ(part.width(), part.height());
        EXPECT_TRUE(QRect(QPoint(), crop.picture).contains(part)) << part.x() << "," << part.y() << " " << part.width();
        const QByteArray jpeg = toSquareJpeg(encoded(picture.copy(part), "PNG"));
        EXPECT_TRUE(jpeg.startsWith("\xFF\xD8\xFF")) << "a JPEG";
        EXPECT_EQ(jpegSampling(jpeg), QStringLiteral("11 11 11")) << "colour at full resolution";
        const QImage square = QImage::fromData(jpeg);
        EXPECT_EQ(square.size(), QSize(512, 512));
        // The centre of the crop lands in the centre of the result whatever the scale, so a crop
        // at the wrong place shows as a wrong red or green there.
        const QRgb expected = picture.pixel(part.center());
        EXPECT_TRUE(near(square.pixel(256, 256), expected)) << rgb(square.pixel(256, 256)) << " for " << rgb(expected);
    }
}

TEST(PhotoCropper, TransparencyTurnsWhiteAndBytesThatAreNoPictureAreRefused) {
    QImage clear(200, 200, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    // The temporary painter is destroyed at the end of this statement, which finishes the painting
    // before the image is encoded. Scaled from 200 to 512, the blue square spans about 128 to 384:
    // pixel 10 lies in the transparent margin, pixel 256 in the blue.
    QPainter(&clear).fillRect(QRect(50, 50, 100, 100), QColor(0x1e, 0x88, 0xe5));
    const QImage square = QImage::fromData(toSquareJpeg(encoded(clear, "PNG")));
    ASSERT_EQ(square.size(), QSize(512, 512));
    EXPECT_TRUE(near(square.pixel(10, 10), qRgb(255, 255, 255))) << rgb(square.pixel(10, 10));
    EXPECT_TRUE(near(square.pixel(256, 256), qRgb(0x1e, 0x88, 0xe5))) << rgb(square.pixel(256, 256));

    // The third input still begins with a valid PNG signature and header, so recognising the
    // format is not enough to accept it.
    for (const QByteArray &bytes : {QByteArray(), QByteArray("not a picture at all"), encoded(clear, "PNG").left(60)}) {
        try {
            toSquareJpeg(bytes);
            ADD_FAILURE() << "converted " << bytes.size() << " bytes";
        } catch (const ApiException &error) {
            EXPECT_EQ(error.error, QStringLiteral("invalid_image"));
        }
    }
}

TEST(PhotoCropper, ThePickedPictureIsCroppedOnThePageAndComesBackAsPhotoJpg) {
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("harbour.png"));
    ASSERT_TRUE(mappedPicture({1600, 1200}).save(path));
    FakeFileDialogs dialogs;
    CropWindow shown;

    // Saved: the first square, a 512 x 512 JPEG named "photo.jpg".
    dialogs.chosen = {path};
    // The outer optional is empty while the coroutine runs; the inner one is empty when it ended
    // without a photo.
    std::optional<std::optional<OutgoingFile>> result;
    auto pick = [&]() -> QCoro::Task<> { result = co_await pickAndCropPhoto(&shown.window); };
    // The captures live in the lambda, not in the coroutine, so `pick` has to outlive each task it
    // starts.
    auto running = pick();
    ASSERT_TRUE(waitUntil([&] {
        auto *save = shown.find<QAbstractButton>(QStringLiteral("crop-save"));
        return save && save->isEnabled();
    }));
    EXPECT_NE(shown.find(QStringLiteral("crop-title")), nullptr);
    auto *area = shown.find<PhotoCropArea>(QStringLiteral("crop-area"));
    // A wheel step away from the user zooms in by 0.05.
    QWheelEvent wheel(QPointF(100, 100), area->mapToGlobal(QPointF(100, 100)), {}, QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // sendEvent delivers the event before it returns, so the zoom can be read without a wait.
    QApplication::sendEvent(area, &wheel);
    EXPECT_NEAR(area->zoom(), 1.05, 1e-9);
    QTest::mouseClick(shown.find<QAbstractButton>(QStringLiteral("crop-save")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(result->has_value());
    // Refers into `result` and is valid only until the reset below.
    const OutgoingFile &photo = **result;
    EXPECT_EQ(photo.name(), QStringLiteral("photo.jpg"));
    EXPECT_FALSE(photo.path().has_value());
    const QByteArray jpeg = runTask(photo.readAsBytes());
    EXPECT_EQ(runTask(photo.length()), jpeg.size());
    EXPECT_EQ(QImage::fromData(jpeg, "JPEG").size(), QSize(512, 512));

    // Left by its back control: nothing.
    result.reset();
    // The fake still holds the chosen path, so this run reaches the page as well.
    auto again = pick();
    ASSERT_TRUE(waitUntil([&] { return shown.find(QStringLiteral("crop-back")) != nullptr; }));
    QTest::mouseClick(shown.find<QAbstractButton>(QStringLiteral("crop-back")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(result->has_value());

    // Nothing picked: nothing, and no page.
    dialogs.chosen = {};
    // Has to precede the pick: the old outcome would end the wait at once, and a reset after the
    // call could wipe an outcome that was already there.
    result.reset();
    auto cancelled = pick();
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(result->has_value());
    EXPECT_EQ(shown.find(QStringLiteral("crop-page")), nullptr);
}

TEST(PhotoCropper, APictureThatCannotBeDecodedCannotBeSaved) {
    CropWindow shown;
    std::optional<std::optional<QByteArray>> result;
    auto crop = [&]() -> QCoro::Task<> { result = co_await cropPhoto(&shown.window, QByteArray("no picture")); };
    auto running = crop();
    // Waits for the decoding to end, since a picture that is merely not ready yet could pass the
    // checks below.
    ASSERT_TRUE(waitUntil([&] {
        auto *area = shown.find<PhotoCropArea>(QStringLiteral("crop-area"));
        return area && !area->decoding();
    }));
    EXPECT_FALSE(shown.find<PhotoCropArea>(QStringLiteral("crop-area"))->hasPicture());
    EXPECT_FALSE(shown.find<QAbstractButton>(QStringLiteral("crop-save"))->isEnabled());
    // Leaving is what ends the coroutine here; the page does not close by itself when the decoding
    // fails.
    QTest::keyClick(shown.find(QStringLiteral("crop-area")), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(result->has_value());
}
