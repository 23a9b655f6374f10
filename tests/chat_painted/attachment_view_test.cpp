#include "screens/chat/painted/attachment_view.h"
#include "screens/chat/painted/voice_view.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

AttachmentRef fileOf(const char *mime) {
    AttachmentRef attachment;
    attachment.mime = QString::fromLatin1(mime);
    return attachment;
}

} // namespace

TEST(ChatPiecesAttachments, TheKindDecidesTheDrawing) {
    using Kind = AttachmentView::Kind;
    const struct {
        const char *mime;
        bool expired;
        Kind kind;
    } cases[] = {
        {"image/png", false, Kind::photo},   {"image/webp", false, Kind::photo},
        {"image/bmp", false, Kind::document}, {"image/svg+xml", false, Kind::document},
        {"video/mp4", false, Kind::video},   {"application/pdf", false, Kind::document},
        {"audio/ogg", false, Kind::document}, {"image/jpeg", true, Kind::expired},
        {"audio/ogg", true, Kind::expired},
    };
    for (const auto &[mime, expired, kind] : cases)
        EXPECT_EQ(AttachmentView::kindOf(fileOf(mime), expired), kind) << mime << " " << expired;
}

TEST(ChatPiecesAttachments, TilesKeepTheirProportionsWithinTheirBounds) {
    const struct {
        QSize picture;
        QSize tile;
    } photos[] = {
        {{640, 480}, {300, 225}},   // as large as allowed
        {{100, 1000}, {120, 320}},  // tall: held at the narrowest, cropped
        {{4000, 200}, {300, 80}},   // wide: held at the lowest, cropped
        {{300, 320}, {300, 320}},
        {{0, 0}, {160, 120}},       // not known yet
    };
    for (const auto &[picture, tile] : photos)
        EXPECT_EQ(AttachmentView::photoTileSize(picture), tile) << picture.width() << "x" << picture.height();
    EXPECT_NEAR(AttachmentView::videoTileHeight(100, 1000), 433.3, 0.1);
    EXPECT_NEAR(AttachmentView::videoTileHeight(4000, 1000), 136.8, 0.1);
    EXPECT_DOUBLE_EQ(AttachmentView::videoTileHeight(0, 0), 146.25);
}

TEST(ChatPiecesAttachments, TheWaveShowsWhatIsPlayed) {
    // Four full bars on a white strip: half played (dark), half not (light).
    QImage strip(80, 28, QImage::Format_RGB32);
    strip.fill(Qt::white);
    QPainter painter(&strip);
    VoiceView::paintWave(painter, QRectF(0, 0, 80, 28), {31, 31, 31, 31}, 0.5, Qt::black, QColor(200, 200, 200));
    painter.end();
    EXPECT_EQ(qGray(strip.pixel(10, 14)), 0);
    EXPECT_EQ(qGray(strip.pixel(30, 14)), 0);
    EXPECT_EQ(qGray(strip.pixel(50, 14)), 200);
    EXPECT_EQ(qGray(strip.pixel(70, 14)), 200);
    // A full bar spans the strip but for a pixel at each end; between bars the strip stays white.
    EXPECT_EQ(qGray(strip.pixel(10, 4)), 0);
    EXPECT_EQ(qGray(strip.pixel(20, 14)), 255);
}
