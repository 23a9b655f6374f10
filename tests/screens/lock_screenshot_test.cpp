/*
 * Renders the lock screen and the theme's colours and saves the pictures as PNG files under
 * "screenshots/", relative to the working directory. The first test makes a theme current before
 * it builds the screen, then lets the event loop run, and only then grabs the picture and looks at
 * the layouts of the screen and its dialog. The second test needs no widgets and paints straight
 * into an image. The current theme is shared by the whole process, so the first test ends by
 * setting a default one.
 */
#include "fake_clock.h"
#include "layout_check.h"
#include "fake_lock_access.h"
#include "screens/lock/app_lock_screen.h"
#include "screens/root/build_theme.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QPainter>

#include <gtest/gtest.h>

// The app-lock screen with its code dialog open, in both brightnesses, saved
// under "screenshots/" for a look; the painted backgrounds follow the theme.
TEST(LockScreenshots, AppLockInLightAndDark) {
    QDir().mkpath(QStringLiteral("screenshots"));
    for (const bool dark : {false, true}) {
        const toolkit::Theme theme = buildTheme(dark, AccentColor::blue, true);
        toolkit::Theme::setCurrent(theme);
        // Declared before the screen that uses them, so they are destroyed after it at the end of
        // each pass.
        FakeClock clock;
        FakeLockAccess access(clock);
        AppLockScreen screen(access, clock, QStringLiteral("en"));
        screen.resize(480, 640);
        screen.show();
        QCoreApplication::processEvents();

        const QImage image = screen.grab().toImage();
        EXPECT_EQ(image.pixelColor(4, 4), theme.palette().color(QPalette::Window)) << dark;
        const QString name = dark ? QStringLiteral("app_lock_dark") : QStringLiteral("app_lock_light");
        EXPECT_TRUE(cleanLayout(&screen, QStringLiteral("screenshots/%1.png").arg(name)));
        auto *dialog = screen.findChild<QDialog *>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(cleanLayout(dialog, QStringLiteral("screenshots/%1_code.png").arg(name)));
        // The dialog is closed and pending events are handled while the screen and its fakes still
        // exist.
        dialog->reject();
        QCoreApplication::processEvents();
    }
    toolkit::Theme::setCurrent(toolkit::Theme());
}

// Every colour role of the theme as a labelled swatch, light beside dark.
TEST(LockScreenshots, ThemeColourRoles) {
    QDir().mkpath(QStringLiteral("screenshots"));
    constexpr int row = 18;
    // Two columns 260 pixels wide, with one row of 18 for each role. A new QImage holds undefined
    // pixels, and here the swatches cover them all.
    QImage image(2 * 260, int(toolkit::kColorRoleCount) * row, QImage::Format_RGB32);
    QPainter painter(&image);
    for (const bool dark : {false, true}) {
        const toolkit::ColorScheme scheme = buildTheme(dark, AccentColor::blue, false).scheme();
        for (std::size_t index = 0; index < toolkit::kColorRoleCount; ++index) {
            const QColor colour = QColor::fromRgba(scheme[toolkit::ColorRole(index)]);
            const QRect swatch(dark ? 260 : 0, int(index) * row, 260, row);
            painter.fillRect(swatch, colour);
            // Light swatches get black text and dark ones white, so the label stays readable on
            // its own colour.
            painter.setPen(colour.lightnessF() > 0.5 ? Qt::black : Qt::white);
            painter.drawText(swatch.adjusted(6, 0, 0, 0), Qt::AlignVCenter,
                             QStringLiteral("%1 %2").arg(index).arg(colour.name()));
        }
    }
    painter.end();
    EXPECT_TRUE(image.save(QStringLiteral("screenshots/theme_roles.png")));
}
