/*
 * Reads the client details, network, time zone and screen privacy services once each on the
 * running system, checking only what holds on different machines.
 */
#include "platform/platform_info.h"
#include "run_task.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

TEST(PlatformInfoTest, DescribesTheSystem) {
    const ClientInfo info = runTask(readClientInfo());
    EXPECT_TRUE(info.model.isEmpty());
    EXPECT_FALSE(info.os.isEmpty());
    EXPECT_TRUE(runTask(unmeteredNetwork()));
    const auto zone = runTask(timeZoneName());
    // A system may report no zone; a reported one must be known to Qt.
    if (zone) {
        EXPECT_TRUE(QTimeZone(zone->toUtf8()).isValid());
    }
    runTask(ScreenPrivacy::apply(true));
}

} // namespace
