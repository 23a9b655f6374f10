/*
 * Tests the falling snow from its formulas up to the widget. Flake count, fade and disc placement
 * are functions of area and time, so they are checked with exact numbers. The SnowFall tests use a
 * fake clock, so time moves when the test advances it, and then look at the flakes, the clicks or
 * the repainted region. The pictures are made with a fixed random seed to stay comparable.
 */
#include "seasonal/frame_clock.h"
#include "seasonal/snow_fall.h"

#include "fake_clock.h"
#include "reference_image.h"

#include <gtest/gtest.h>

#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using seasonal::Discs;
using seasonal::Flake;
using seasonal::SnowFall;
using seasonal::snowDiscs;
using seasonal::Sprite;

namespace {

TEST(SnowFall, FlakeCountFollowsTheArea) {
    struct Case {
        QSizeF area;
        int continuous;
        int burst;
    };
    // One flake per 4000 square pixels, rounded and held within 10 and 150: 250 * 200 / 4000 =
    // 12.5 gives 13. A burst has three times the rounded count, so 39 rather than 37 or 38.
    const Case cases[] = {
        {{800, 600}, 120, 360}, {{200, 100}, 10, 30},   {{1920, 1080}, 150, 450},
        {{250, 200}, 13, 39},   {{810, 600}, 122, 366}, {{0, 0}, 10, 30},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(seasonal::snowFlakeCount(c.area, false), c.continuous) << c.area.width() << "x" << c.area.height();
        EXPECT_EQ(seasonal::snowFlakeCount(c.area, true), c.burst) << c.area.width() << "x" << c.area.height();
    }
}

TEST(SnowFall, BurstFadesInAndOut) {
    struct Case {
        double t;
        double fade;
    };
    // The burst fades in over 0.4 s and out over the last 40 % of its length, here from 2.76 to
    // 4.6 s: at 3.68 s, 0.92 / 1.84 = 0.5 is left. After the end it stays at 0.
    const Case cases[] = {{0.0, 0.0}, {0.2, 0.5}, {0.4, 1.0}, {2.0, 1.0}, {2.76, 1.0},
                          {3.68, 0.5}, {4.6, 0.0}, {6.0, 0.0}};
    for (const Case &c : cases)
        EXPECT_NEAR(seasonal::snowFade(c.t, 4600ms), c.fade, 1e-9) << "t = " << c.t;
    // Without a length the snow is continuous and has full strength from its first frame.
    EXPECT_EQ(seasonal::snowFade(0.0, std::nullopt), 1.0);
    EXPECT_EQ(seasonal::snowFade(100.0, std::nullopt), 1.0);
}

TEST(SnowFall, FlakeDepthChoosesItsLook) {
    struct Case {
        double depth;
        Sprite sprite;
        double radius;
        double alpha;
    };
    // Up to a depth of 0.72 a flake is a small disc A with radius 1.2 + 4.2 * depth and alpha 0.28
    // + 0.55 * depth. Beyond that it becomes a large faint disc B: at 1.0 the radius is 5 + 34 *
    // 0.28 = 14.52, with a constant alpha of 0.13.
    const Case cases[] = {
        {0.0, Sprite::discA, 1.2, 0.28},
        {0.72, Sprite::discA, 4.224, 0.676},
        {0.73, Sprite::discB, 5.34, 0.13},
        {1.0, Sprite::discB, 14.52, 0.13},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.depth);
        const std::vector<Flake> flakes{{0.5, 0.5, c.depth, 0.0}};
        const seasonal::Discs still = seasonal::snowDiscs({400, 300}, flakes, 0.0);
        ASSERT_EQ(still.size(), 1u);
        EXPECT_EQ(still.sprites()[0], c.sprite);
        // The first value of a transform is the scale of a sprite whose radius is 32 pixels.
        EXPECT_NEAR(still.transforms()[0][0] * 32, c.radius, 1e-4);
        EXPECT_NEAR(still.colors()[0].alphaF(), c.alpha, 0.005);
        // A burst at t = 3.68 is half faded.
        const seasonal::Discs burst = seasonal::snowDiscs({400, 300}, flakes, 3.68, 4600ms);
        EXPECT_NEAR(burst.colors()[0].alphaF(), c.alpha * 0.5, 0.005);
    }
}

TEST(SnowFall, FlakesFallThroughAndComeBackAboveTheTop) {
    // Depth 0 falls 9 px a second; with no sway phase at t = 0 it sits at its place.
    const std::vector<Flake> flakes{{0.25, 0.9, 0.0, 0.0}};
    // A transform holds the top left corner of the disc, so the radius is added to get back to its
    // centre.
    const auto centre = [&](double t) {
        const seasonal::Discs discs = seasonal::snowDiscs({400, 100}, flakes, t);
        const auto &m = discs.transforms()[0];
        const double radius = m[0] * 32;
        return QPointF(m[2] + radius, m[3] + radius);
    };
    EXPECT_NEAR(centre(0).x(), 100, 1e-4);
    // 0.9 of the height of 100 is 90, drawn 20 higher. After 5 s it is 90 + 45 - 20 = 115, already
    // below the area but not yet wrapped.
    EXPECT_NEAR(centre(0).y(), 70, 1e-4);
    EXPECT_NEAR(centre(5).y(), 115, 1e-3);
    // 90 + 9 * 6 = 144 wraps at 140 to 4, drawn 20 above: -16.
    EXPECT_NEAR(centre(6).y(), -16, 1e-3);
}

TEST(SnowFall, EmptyAreaDrawsNothing) {
    QRandomGenerator random(3);
    // The flakes exist, so an empty result comes from the size alone.
    const std::vector<Flake> flakes = seasonal::makeFlakes(20, random);
    for (const QSizeF size : {QSizeF(400, 0), QSizeF(0, 300), QSizeF(-5, 10)})
        EXPECT_EQ(seasonal::snowDiscs(size, flakes, 1.0).size(), 0u);
}

TEST(SnowFall, ResizeRebuildsFlakesOnlyWhenTheirCountChanges) {
    FakeClock clock;
    SnowFall snow(nullptr, false, SnowFall::greetingBurst, clock);
    snow.resize(800, 600);
    // A hidden widget gets its resize event when it is shown, so the flakes are looked at after
    // show().
    snow.show();
    ASSERT_EQ(snow.flakes().size(), 120u);
    const Flake first = snow.flakes().front();
    // The area is still 480000 square pixels and the count still 120. The next size gives 486000 /
    // 4000 = 121.5, so 122, and a new set of flakes.
    snow.resize(600, 800);
    EXPECT_EQ(snow.flakes().front().u, first.u) << "same count, same flakes";
    snow.resize(810, 600);
    EXPECT_EQ(snow.flakes().size(), 122u);
    EXPECT_NE(snow.flakes().front().u, first.u);

    SnowFall burst(nullptr, true, SnowFall::greetingBurst, clock);
    burst.resize(800, 600);
    burst.show();
    EXPECT_EQ(burst.flakes().size(), 360u);
}

TEST(SnowFall, TwoSnowFallsDoNotLookAlike) {
    FakeClock clock;
    SnowFall one(nullptr, false, SnowFall::greetingBurst, clock);
    SnowFall two(nullptr, false, SnowFall::greetingBurst, clock);
    one.resize(400, 300);
    two.resize(400, 300);
    one.show();
    two.show();
    // front() on an empty vector is undefined, so the test stops here if there are no flakes.
    ASSERT_FALSE(one.flakes().empty());
    ASSERT_FALSE(two.flakes().empty());
    EXPECT_NE(one.flakes().front().u, two.flakes().front().u);
}

TEST(SnowFall, RepaintsOnEveryTickAndLetsClicksThrough) {
    FakeClock clock;
    QWidget window;
    window.resize(300, 200);
    auto *button = new QPushButton(QStringLiteral("Below"), &window);
    button->setGeometry(100, 80, 100, 40);
    auto *snow = new SnowFall(&window, false, SnowFall::greetingBurst, clock);
    snow->setGeometry(window.rect());
    snow->raise();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const_cast<seasonal::FrameClock &>(snow->frameClock()).setApplicationState(Qt::ApplicationActive);
    clock.advance(seasonal::FrameClock::period * 3);
    // Three periods of 33 ms.
    EXPECT_NEAR(snow->frameClock().time(), 0.099, 1e-9);

    QSignalSpy clicked(button, &QPushButton::clicked);
    // The middle of the button, which the raised snow covers.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(150, 100));
    EXPECT_EQ(clicked.count(), 1);
}

// A frame repaints where the flakes were and where they are now, on a grid
// of 8 pixels, and little else of a window-sized fall.
TEST(SnowFall, RepaintsOnlyAroundItsFlakes) {
    FakeClock clock;
    SnowFall snow(nullptr, false, SnowFall::greetingBurst, clock);
    snow.resize(1200, 800);
    snow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&snow));
    const_cast<seasonal::FrameClock &>(snow.frameClock()).setApplicationState(Qt::ApplicationActive);
    // The first paint covers the whole widget; it has to be over before the filter is installed,
    // or it would be counted as part of the frame.
    QCoreApplication::processEvents();

    // Adds up the regions of the paint events that reach the watched widget. It returns false so
    // that the widget still handles the event and paints.
    struct PaintedRegion : QObject {
        QRegion region;
        bool eventFilter(QObject *, QEvent *event) override {
            if (event->type() == QEvent::Paint)
                region += static_cast<QPaintEvent *>(event)->region();
            return false;
        }
    } painted;
    snow.installEventFilter(&painted);
    // The old places are taken before the clock advances, because both covered() and the discs
    // follow the current frame. They must be repainted as well, or the flakes would leave copies
    // of themselves behind.
    const QRegion before = snow.covered();
    const Discs discsBefore = snowDiscs(snow.size(), snow.flakes(), snow.frameClock().time());
    clock.advance(seasonal::FrameClock::period);
    const Discs discsAfter = snowDiscs(snow.size(), snow.flakes(), snow.frameClock().time());
    QCoreApplication::processEvents();

    ASSERT_FALSE(painted.region.isEmpty());
    EXPECT_TRUE(before.subtracted(painted.region).isEmpty());
    EXPECT_TRUE(snow.covered().subtracted(painted.region).isEmpty());
    for (const Discs *discs : {&discsBefore, &discsAfter})
        for (const Discs::Transform &t : discs->transforms()) {
            const double side = 64 * t[0];
            // Rounded outwards to whole pixels, since a partly covered pixel needs repainting too,
            // and clipped to the widget because flakes also lie outside it.
            const QRect square = QRectF(t[2], t[3], side, side).toAlignedRect() & snow.rect();
            EXPECT_TRUE(QRegion(square).subtracted(painted.region).isEmpty()) << square.x() << "," << square.y();
        }
    double area = 0;
    // The rectangles of a QRegion don't overlap, so their areas can simply be added. The limit is
    // 0.35 * 1200 * 800 = 336000 pixels.
    for (const QRect &rect : painted.region)
        area += double(rect.width()) * rect.height();
    EXPECT_LT(area, 0.35 * snow.width() * snow.height());
}

// The snow at fixed clock times, against pictures made once and kept.
TEST(SnowFall, RendersLikeTheReferences) {
    struct Case {
        const char *name;
        double t;
        std::optional<std::chrono::milliseconds> burst;
    };
    // The last burst has faded to 0, so its picture is the bare background; the one at 0.2 s is at
    // half strength.
    const Case cases[] = {
        {"snow_still", 0.0, std::nullopt},
        {"snow_t3", 3.0, std::nullopt},
        {"snow_burst_t0.2", 0.2, 4600ms},
        {"snow_burst_t2", 2.0, 4600ms},
        {"snow_burst_t4.6", 4.6, 4600ms},
    };
    const QSize size(400, 300);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new generator with the same seed in each case gives the same flakes for the same
        // count: 30 for the continuous cases, 90 for the bursts.
        QRandomGenerator random(66);
        const std::vector<Flake> flakes = seasonal::makeFlakes(seasonal::snowFlakeCount(size, c.burst.has_value()), random);
        QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(QColor(0x1B, 0x2A, 0x4A));
        QPainter painter(&canvas);
        seasonal::paintSnow(painter, size, flakes, c.t, c.burst);
        painter.end();
        EXPECT_TRUE(matchesReference(canvas, QString::fromLatin1(c.name)));
    }
}

} // namespace
