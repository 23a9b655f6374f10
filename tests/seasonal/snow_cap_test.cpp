/*
 * Tests the snow cap in three layers: the outline as a function of width, seed, depth and inset,
 * the widget that lies over another one, and the cached picture. The outline tests need no window,
 * while the widget test needs an exposed one for real clicks. The picture is checked against the
 * painter directly, and the painter against stored references.
 */
#include "seasonal/snow_cap.h"

#include "reference_image.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using seasonal::SnowCap;

namespace {

TEST(SnowCap, PointsFollowTheCapWidth) {
    struct Case {
        double width, inset;
        int points;
    };
    // What counts is the width between the insets. Below 24 there is no cap: 60 - 2 * 22 = 16
    // gives 0. From there on the points are one more than the steps of 4 pixels, with at least 12
    // steps: 248 - 2 * 18 = 212 gives 53 + 1 = 54, and 44 - 2 * 7 = 30 gives the minimum of 13.
    const Case cases[] = {{60, 22, 0}, {44, 7, 13}, {100, 0, 26}, {24, 0, 13}, {23.9, 0, 0}, {248, 18, 54}};
    for (const Case &c : cases) {
        EXPECT_EQ(seasonal::snowCapPoints(c.width, c.inset), c.points) << c.width << " inset " << c.inset;
        EXPECT_EQ(seasonal::snowCapOutline(c.width, 8, 5, c.inset).isEmpty(), c.points == 0) << c.width;
    }
}

TEST(SnowCap, OutlineDependsOnTheSeedModulo997) {
    const auto outline = [](int seed) { return seasonal::snowCapOutline(200, seed, 5.5, 9); };
    EXPECT_EQ(outline(0), outline(997));
    // Negative seeds wrap upwards to 996, whereas a plain % in C++ would leave -1.
    EXPECT_EQ(outline(-1), outline(996));
    EXPECT_NE(outline(5), outline(6));
    EXPECT_EQ(outline(71), outline(71));
    // The cap starts and ends at the edge, within the insets, and rises at most the depth above it.
    const QPainterPath cap = outline(71);
    EXPECT_NEAR(cap.elementAt(0).x, 9, 1e-9);
    // y grows downwards and the view's edge is at 0, so the cap starts 1.5 below the edge and may
    // reach 5.5 above that, to -4.
    EXPECT_NEAR(cap.elementAt(0).y, 1.5, 1e-9);
    const QRectF bounds = cap.boundingRect();
    EXPECT_GE(bounds.left(), 9 - 1e-9);
    EXPECT_LE(bounds.right(), 191 + 1e-9);
    EXPECT_GE(bounds.top(), 1.5 - 5.5 - 1e-9);
    EXPECT_LT(bounds.top(), 0);
}

TEST(SnowCap, LiesOverItsViewOnlyWhileOnAndLetsClicksThrough) {
    QWidget window;
    window.resize(300, 200);
    auto *button = new QPushButton(QStringLiteral("Send"), &window);
    button->setGeometry(100, 80, 120, 40);
    auto *cap = new SnowCap(button, 8, 5, 7);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_FALSE(cap->isVisible()) << "off until switched on";
    cap->setOn(true);
    EXPECT_TRUE(cap->isVisible());
    // The two geometries compare directly because cap and button share the window's coordinates;
    // the cap is not a child of the button.
    EXPECT_EQ(cap->geometry(), button->geometry().marginsAdded(cap->reach()));
    button->move(50, 100);
    EXPECT_EQ(cap->geometry(), button->geometry().marginsAdded(cap->reach())) << "follows its view";

    QSignalSpy clicked(button, &QPushButton::clicked);
    // The click goes to the window, so Qt itself picks the widget under the point; sent to the
    // button, it would skip the cap altogether. The point is 4 pixels below the button's top edge.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, button->geometry().center() - QPoint(0, 15));
    EXPECT_EQ(clicked.count(), 1) << "a click on the cap reaches the button";

    button->hide();
    EXPECT_FALSE(cap->isVisible());
    button->show();
    cap->setOn(false);
    EXPECT_FALSE(cap->isVisible());
    delete button;
    // Deferred deletions wait for an event loop, which this test does not return to, so they are
    // delivered by hand before the search.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window.findChild<SnowCap *>(), nullptr);
}

// The cap behind a falling snow is repainted on every frame: its picture,
// blurred shadow and all, is made once per width, theme and pixel ratio.
TEST(SnowCap, PictureIsMadeOnceAndAgainOnlyForANewWidthOrTheme) {
    seasonal::SnowCapPicture picture(71, 6.5, 18, 20);
    // The cache key stands for the pixmap's contents, so an equal key shows that nothing was drawn
    // anew.
    const qint64 first = picture.at(360, false, 1).cacheKey();
    EXPECT_EQ(picture.at(360, false, 1).cacheKey(), first) << "the same picture for the same width and theme";

    struct Change {
        const char *what;
        int width;
        bool dark;
        qreal ratio;
    };
    // Each row changes one value of the row before it, starting from 360, light, 1, so a new key
    // can be put down to that value.
    const Change changes[] = {{"width", 300, false, 1}, {"theme", 300, true, 1}, {"pixel ratio", 300, true, 2}};
    qint64 previous = first;
    for (const Change &change : changes) {
        SCOPED_TRACE(change.what);
        const qint64 key = picture.at(change.width, change.dark, change.ratio).cacheKey();
        EXPECT_NE(key, previous);
        previous = key;
    }
    // In device pixels: 300 by 40 at a ratio of 2.
    EXPECT_EQ(picture.at(300, true, 2).size(), QSize(600, 80));
    EXPECT_TRUE(picture.at(0, false, 1).isNull()) << "a view of no width has no cap";
}

// The picture holds what the painter draws, with the view's edge "above" pixels down.
TEST(SnowCap, PictureMatchesThePainter) {
    seasonal::SnowCapPicture picture(5, 5.5, 22, 20);
    QImage direct(300, 40, QImage::Format_ARGB32_Premultiplied);
    direct.fill(Qt::transparent);
    QPainter painter(&direct);
    painter.translate(0, 20);
    seasonal::paintSnowCap(painter, 300, 5, 5.5, 22, true);
    painter.end();
    // QImage counts pictures of different formats as unequal, hence the conversion. There is no
    // tolerance here, unlike with the stored references.
    EXPECT_EQ(picture.at(300, true, 1).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), direct);
}

// Caps of the callers' sizes in both themes, against pictures made once and kept.
TEST(SnowCap, RendersLikeTheReferences) {
    struct Case {
        const char *name;
        double width;
        int seed;
        double depth, inset;
        bool dark;
    };
    const Case cases[] = {
        {"snow_cap_button_dark", 56, 8, 5, 7, true},
        {"snow_cap_composer_light", 360, 71, 6.5, 18, false},
        {"snow_cap_search_dark", 300, 5, 5.5, 22, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QImage canvas(static_cast<int>(c.width), 40, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(c.dark ? QColor(0x12, 0x16, 0x1C) : QColor(0xF4, 0xF6, 0xF2));
        QPainter painter(&canvas);
        painter.fillRect(QRectF(0, 12, c.width, 28), c.dark ? QColor(0x2A, 0x3A, 0x5A) : QColor(0xC8, 0xD8, 0xF0));
        // The view's edge is moved to y = 12, which leaves room for the snow above it: the deepest
        // cap, 6.5, rises at most 5 over the edge.
        painter.translate(0, 12);
        seasonal::paintSnowCap(painter, c.width, c.seed, c.depth, c.inset, c.dark);
        painter.end();
        EXPECT_TRUE(matchesReference(canvas, QString::fromLatin1(c.name)));
    }
}

} // namespace
