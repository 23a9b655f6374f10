#include "fake_clock.h"
#include "fake_lock_access.h"
#include "screens/lock/app_lock_screen.h"
#include "screens/root/build_theme.h"

#include <QApplication>
#include <QDialog>
#include <QDir>

#include <gtest/gtest.h>

// The app-lock screen with its code dialog open, in both brightnesses, saved
// under "screenshots/" for a look; the painted backgrounds follow the theme.
TEST(LockScreenshots, AppLockInLightAndDark) {
    QDir().mkpath(QStringLiteral("screenshots"));
    for (const bool dark : {false, true}) {
        const toolkit::Theme theme = buildTheme(dark, AccentColor::blue, true);
        toolkit::Theme::setCurrent(theme);
        FakeClock clock;
        FakeLockAccess access(clock);
        AppLockScreen screen(access, clock, QStringLiteral("en"));
        screen.resize(480, 640);
        screen.show();
        QCoreApplication::processEvents();

        const QImage image = screen.grab().toImage();
        EXPECT_EQ(image.pixelColor(4, 4), theme.palette().color(QPalette::Window)) << dark;
        const QString name = dark ? QStringLiteral("app_lock_dark") : QStringLiteral("app_lock_light");
        EXPECT_TRUE(image.save(QStringLiteral("screenshots/%1.png").arg(name)));
        auto *dialog = screen.findChild<QDialog *>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->grab().save(QStringLiteral("screenshots/%1_code.png").arg(name)));
        dialog->reject();
        QCoreApplication::processEvents();
    }
    toolkit::Theme::setCurrent(toolkit::Theme());
}
