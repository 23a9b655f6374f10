/*
 * Tests the sleigh's flight as functions of progress from 0 to 1: its scale, path, heading and
 * sparkle trail, then the finished pictures. One test runs the Sleigh widget itself, with reduced
 * motion, to see when it reports its end.
 */
#include "seasonal/sleigh.h"

#include "reference_image.h"
#include "toolkit/theme.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QTest>

using seasonal::Sleigh;

namespace {

TEST(Sleigh, ScaleFollowsTheWidthWithinBounds) {
    struct Case {
        double width;
        double scale;
    };
    // The scale is width / 420 held within 0.8 and 1.6: 630 gives 1.5, while 300 would give 0.71
    // and is raised to 0.8.
    for (const Case c : {Case{420, 1.0}, Case{300, 0.8}, Case{1000, 1.6}, Case{630, 1.5}})
        EXPECT_DOUBLE_EQ(seasonal::sleighScale(c.width), c.scale) << c.width;
}

TEST(Sleigh, FliesFromLeftOfTheAreaToPastItsRightEdge) {
    const QSizeF size(420, 300);
    EXPECT_NEAR(seasonal::sleighPath(0, size).x(), -190, 1e-9);
    EXPECT_NEAR(seasonal::sleighPath(0, size).y(), 120, 1e-9);
    EXPECT_NEAR(seasonal::sleighPath(1, size).x(), 420 + 230, 1e-9);
    EXPECT_DOUBLE_EQ(seasonal::sleighHeading(1.0, size), 0.0) << "level at the end";
}

TEST(Sleigh, SparkleTrailGrowsBehindTheSleigh) {
    const QSizeF size(420, 300);
    EXPECT_EQ(seasonal::sleighSparkles(0.0, size).size(), 0u);
    // From this progress, about 0.365, the trail has its full 260 sparkles; at half of it the
    // trail is still growing.
    const double afterTrail = 1.9 / 5.2;
    const seasonal::Discs full = seasonal::sleighSparkles(afterTrail, size);
    ASSERT_EQ(full.size(), 260u);
    int white = 0;
    // rgb() leaves out the alpha, so faded sparkles are counted too. 52 of 260 is one in five.
    for (const QColor &color : full.colors())
        white += color.rgb() == QColor(Qt::white).rgb() ? 1 : 0;
    EXPECT_EQ(white, 52);
    EXPECT_EQ(full.colors()[1].rgb(), QColor::fromRgb(0xFFCF7A).rgb());
    const std::size_t partway = seasonal::sleighSparkles(afterTrail / 2, size).size();
    EXPECT_GT(partway, 0u);
    EXPECT_LT(partway, 260u);
    // The same frame twice is the same trail.
    const seasonal::Discs again = seasonal::sleighSparkles(afterTrail, size);
    EXPECT_EQ(again.transforms(), full.transforms());
}

TEST(Sleigh, ReducedMotionEndsTheFlightAfterTheFrame) {
    // The current theme is shared by the whole process, so it is saved here and put back at the
    // end. The checks in between are EXPECTs, which don't leave the test early and skip that.
    const toolkit::Theme saved = toolkit::Theme::current();
    toolkit::Theme theme = saved;
    theme.setReduceMotion(true);
    toolkit::Theme::setCurrent(theme);
    int done = 0;
    Sleigh sleigh([&] { ++done; });
    sleigh.resize(400, 300);
    sleigh.show();
    // The callback has to wait for the event loop: an owner that deletes the sleigh in it would
    // otherwise do so while show() is still running.
    EXPECT_EQ(done, 0) << "not inside the frame";
    QTest::qWait(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(done, 1);
    EXPECT_EQ(sleigh.progress(), 0.0);
    toolkit::Theme::setCurrent(saved);
}

// The flight at fixed progress, against pictures made once and kept.
TEST(Sleigh, RendersLikeTheReferences) {
    struct Case {
        const char *name;
        double v;
    };
    for (const Case c : {Case{"sleigh_v0.35", 0.35}, Case{"sleigh_v0.6", 0.6}}) {
        SCOPED_TRACE(c.name);
        QImage canvas(480, 300, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(QColor(0x1B, 0x2A, 0x4A));
        QPainter painter(&canvas);
        seasonal::paintSleigh(painter, canvas.size(), c.v);
        painter.end();
        EXPECT_TRUE(matchesReference(canvas, QString::fromLatin1(c.name)));
    }
}

} // namespace
