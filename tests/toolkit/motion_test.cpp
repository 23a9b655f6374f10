#include "toolkit/motion.h"
#include "toolkit/theme.h"

#include "run_task.h"

#include <gtest/gtest.h>

#include <QObject>

using namespace toolkit;
using namespace std::chrono_literals;

TEST(Motion, ReducedMotionJumpsToTheEndValue) {
    for (bool reduce : {true, false}) {
        Theme theme = Theme::current();
        theme.setReduceMotion(reduce);
        Theme::setCurrent(theme);
        QObject owner;
        QList<double> seen;
        const auto *animation =
            motion::animate(&owner, 0.0, 1.0, 40ms, [&](const QVariant &v) { seen << v.toDouble(); });
        EXPECT_EQ(animation == nullptr, reduce);
        if (reduce)
            EXPECT_EQ(seen, QList<double>({1.0}));
        else
            EXPECT_TRUE(waitUntil([&] { return !seen.isEmpty() && seen.last() == 1.0; }, 2s));
    }
    // A zero duration is no animation either, with or without the setting.
    QObject owner;
    double value = 0;
    motion::animate(&owner, 0.0, 5.0, 0ms, [&](const QVariant &v) { value = v.toDouble(); });
    EXPECT_EQ(value, 5.0);
    Theme::setCurrent(Theme());
}
