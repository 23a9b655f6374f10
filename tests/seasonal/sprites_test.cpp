/*
 * Tests the white sprite atlas and Discs, the batch that draws tinted, scaled copies of its two
 * sprites. Discs are added with centre, radius, colour and sprite, and kept as parallel lists,
 * where one index stands for the same disc in all of them. draw() then paints the whole batch in
 * one composition mode.
 */
#include "seasonal/sprites.h"

#include "reference_image.h"

#include <gtest/gtest.h>

#include <QPainter>

using seasonal::Discs;
using seasonal::Sprite;
using seasonal::spriteAtlas;

TEST(SeasonalSprites, AtlasHoldsTwoWhiteDiscs) {
    const QImage &atlas = spriteAtlas();
    ASSERT_EQ(atlas.size(), QSize(128, 64));
    // The same address shows that the atlas is shared and not built again on a second call.
    EXPECT_EQ(&atlas, &spriteAtlas());
    struct Probe {
        QPoint at;
        int alpha;
    };
    // Disc A is a bright core, disc B a dimmer flat light; both fade to nothing at their rim.
    const Probe probes[] = {{{32, 32}, 0xFF}, {{96, 32}, 0xA0}, {{0, 0}, 0}, {{63, 32}, 0}, {{127, 63}, 0}};
    for (const Probe &probe : probes) {
        const QColor pixel = atlas.pixelColor(probe.at);
        EXPECT_NEAR(pixel.alpha(), probe.alpha, 6) << probe.at.x() << "," << probe.at.y();
        // Faint pixels are left out because rounding at a low alpha can shift their colour. The
        // combined bits are 255 only if all three channels are.
        if (pixel.alpha() > 16) {
            EXPECT_EQ(pixel.red() & pixel.green() & pixel.blue(), 255) << "sprites are white";
        }
    }
}

TEST(SeasonalSprites, DiscTransformsScaleTheSpriteAroundItsCentre) {
    struct Case {
        double x, y, radius;
        Discs::Transform expected;
    };
    // The scale is radius / 32 and the last two values are the centre less the radius: 3.4 / 32 =
    // 0.10625, 10 - 3.4 = 6.6 and 20 - 3.4 = 16.6.
    const Case cases[] = {
        {100, 50, 32, {1.0f, 0.0f, 68.0f, 18.0f}},
        {10, 20, 3.4, {0.10625f, 0.0f, 6.6f, 16.6f}},
        {0, 0, 64, {2.0f, 0.0f, -64.0f, -64.0f}},
    };
    Discs discs;
    for (const Case &c : cases)
        discs.add(c.x, c.y, c.radius, Qt::white);
    discs.add(1, 1, 1, Qt::red, Sprite::discB);
    ASSERT_EQ(discs.size(), 4u);
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(discs.transforms()[i][k], cases[i].expected[k]) << "disc " << i << " value " << k;
        EXPECT_EQ(discs.sprites()[i], Sprite::discA);
    }
    EXPECT_EQ(discs.sprites()[3], Sprite::discB);
    EXPECT_EQ(discs.colors()[3], QColor(Qt::red));
}

TEST(SeasonalSprites, EmptyBatchDrawsNothing) {
    QImage canvas(20, 20, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(QColor(10, 20, 30));
    // The copy shares its pixels with the canvas until one of them is painted on, so it keeps the
    // state from before.
    const QImage before = canvas;
    QPainter painter(&canvas);
    // Any drawing in the clearing mode would wipe pixels.
    Discs().draw(painter, QPainter::CompositionMode_Clear);
    painter.end();
    EXPECT_EQ(canvas, before);
}

TEST(SeasonalSprites, DiscTakesItsColourAndAlpha) {
    QImage canvas(64, 64, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    Discs discs;
    // With a radius of 32 the sprite is drawn at its own size and fills the canvas. Its centre is
    // opaque white, so the tint comes through unchanged there, alpha 128 included.
    discs.add(32, 32, 32, QColor(255, 0, 0, 128));
    discs.draw(painter);
    painter.end();
    const QColor centre = canvas.pixelColor(32, 32);
    EXPECT_NEAR(centre.alpha(), 128, 3);
    EXPECT_EQ(centre.red(), 255);
    EXPECT_EQ(centre.green(), 0);
    EXPECT_EQ(centre.blue(), 0);
    EXPECT_EQ(canvas.pixelColor(0, 0).alpha(), 0);
}

TEST(SeasonalSprites, RendersLikeTheReference) {
    QImage canvas(160, 80, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(QColor(0x10, 0x18, 0x30));
    QPainter painter(&canvas);
    painter.drawImage(0, 0, spriteAtlas());
    Discs solid;
    // A y of 72 puts these discs in the strip below the atlas, which ends at 64.
    solid.add(24, 72, 6, QColor(0xFF, 0xD0, 0x60));
    solid.add(48, 72, 3.4, QColor(0x60, 0xFF, 0x90, 0xA0), Sprite::discB);
    solid.draw(painter);
    // Overlapping glows add up in the "plus" mode.
    Discs glows;
    // A separate batch is needed because the mode applies to a whole draw() call. The centres are
    // closer together than the radii, so the glows overlap.
    glows.add(136, 40, 18, QColor(0xFF, 0x40, 0x40, 0xC0));
    glows.add(146, 48, 14, QColor(0x40, 0x80, 0xFF, 0xC0));
    glows.add(136, 56, 10, QColor(0xFF, 0x40, 0x40, 0x80), Sprite::discB);
    glows.draw(painter, QPainter::CompositionMode_Plus);
    painter.end();
    EXPECT_TRUE(matchesReference(canvas, QStringLiteral("sprites")));
}
