#include "widgets/video_frame_view.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace {

// 40 x 30, red on the left half and blue on the right.
QImage halvesFrame() {
    QImage frame(40, 30, QImage::Format_RGBX8888);
    QPainter painter(&frame);
    painter.fillRect(0, 0, 20, 30, Qt::red);
    painter.fillRect(20, 0, 20, 30, Qt::blue);
    return frame;
}

QColor pixel(VideoFrameView &view, int x, int y) {
    return view.grab().toImage().pixelColor(x, y);
}

} // namespace

TEST(VideoFrameView, CoversTheWidgetAndMirrorsThePreview) {
    VideoFrameView view;
    view.resize(80, 80);
    EXPECT_EQ(pixel(view, 40, 40), QColor(Qt::black)) << "no frame yet";

    view.setFrame(halvesFrame());
    // A 4:3 frame covering a square: cropped at the sides, no black bars.
    EXPECT_EQ(pixel(view, 1, 1), QColor(Qt::red));
    EXPECT_EQ(pixel(view, 78, 78), QColor(Qt::blue));

    view.setMirrored(true);
    EXPECT_EQ(pixel(view, 1, 1), QColor(Qt::blue));
    EXPECT_EQ(pixel(view, 78, 78), QColor(Qt::red));

    view.setFrame(QImage());
    EXPECT_EQ(pixel(view, 40, 40), QColor(Qt::black));
}
