/*
 * Checks how raw client details become the two lines of a device list. The smaller functions tidy
 * one value each: system name, version, platform or model. deviceTitle and deviceDetail then
 * choose among such values so that the second line adds to the first, and fall back to the
 * platform when better details are absent.
 */
#include "state/client_names.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(ClientNamesTest, WindowsName) {
    // The quotes and the version number go, and the build stays in brackets. Without a quoted name
    // the result falls back to plain "Windows".
    EXPECT_EQ(windowsName(u"\"Windows 11 Pro\" 10.0 (Build 26100)"_s), u"Windows 11 Pro (26100)"_s);
    EXPECT_EQ(windowsName(u"\"Windows 10 Home\" 10.0"_s), u"Windows 10 Home"_s);
    EXPECT_EQ(windowsName(u"10.0 (Build 19045)"_s), u"Windows (19045)"_s);
    EXPECT_EQ(windowsName(u"10.0"_s), u"Windows"_s);
}

TEST(ClientNamesTest, ClientVersionText) {
    EXPECT_EQ(clientVersionText(u"2.3.2"_s, 87), u"2.3.2 (87)"_s);
    // A build of 0 counts as unknown and is left out, whereas an empty version gives nothing even
    // when there is a build.
    EXPECT_EQ(clientVersionText(u"2.3.2"_s, 0), u"2.3.2"_s);
    EXPECT_EQ(clientVersionText(u""_s, 87), u""_s);
}

TEST(ClientNamesTest, PlatformAndModelNames) {
    // Platforms are matched in any case, and an unknown one is returned unchanged.
    EXPECT_EQ(platformName(u"IOS"_s), u"iPhone"_s);
    EXPECT_EQ(platformName(u"linux"_s), u"Linux"_s);
    EXPECT_EQ(platformName(u"freebsd"_s), u"freebsd"_s);
    EXPECT_EQ(modelName(u"iPhone17,5"_s, u"ios"_s), u"iPhone 16e"_s);
    EXPECT_EQ(modelName(u"Pixel 9"_s, u"android"_s), u"Pixel 9"_s);
    // The platform decides how a model is read: "Mac14,2" becomes "Mac" under macOS but stays as
    // it is under iOS.
    EXPECT_EQ(modelName(u"Mac14,2"_s, u"MacOS"_s), u"Mac"_s);
    EXPECT_EQ(modelName(u"Mac14,2"_s, u"ios"_s), u"Mac14,2"_s);
}

TEST(ClientNamesTest, DeviceRows) {
    // A recognised model replaces the name in the title. An unknown Mac is titled "Mac" and keeps
    // its identifier in the detail. In the last row the blank name gives the title "Linux", so the
    // same system name is not repeated below it.
    const struct {
        QString name, model, os, platform;
        QString title, detail;
    } cases[] = {
        {u"Windows"_s, u""_s, u"Windows 11 Pro (26100)"_s, u"windows"_s, u"Windows"_s, u"Windows 11 Pro (26100)"_s},
        {u"Bureau d'Ana"_s, u""_s, u""_s, u"windows"_s, u"Bureau d'Ana"_s, u"Windows"_s},
        {u"navigateur web"_s, u""_s, u""_s, u"web"_s, u"navigateur web"_s, u""_s},
        {u"Firefox"_s, u""_s, u"Ubuntu"_s, u"web"_s, u"Firefox"_s, u"Ubuntu"_s},
        {u"iPhone"_s, u"iPhone15,2"_s, u"iOS 18.1"_s, u"ios"_s, u"iPhone 14 Pro"_s, u"iOS 18.1"_s},
        {u"Ana's phone"_s, u"iPhone15,2"_s, u"iOS 18.1"_s, u"ios"_s, u"iPhone 14 Pro"_s, u"iOS 18.1"_s},
        {u"mac"_s, u"Mac99,9"_s, u"macOS 15"_s, u"macos"_s, u"Mac"_s, u"Mac99,9 · macOS 15"_s},
        {u"Pixel"_s, u"Pixel 9"_s, u""_s, u"android"_s, u"Pixel 9"_s, u"Android"_s},
        {u" "_s, u""_s, u"Linux"_s, u"linux"_s, u"Linux"_s, u""_s},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(deviceTitle(c.name, c.name, c.model, c.platform), c.title) << c.name.toStdString();
        EXPECT_EQ(deviceDetail(c.name, c.name, c.model, c.os, c.platform), c.detail) << c.name.toStdString();
    }
    // The table passes one name twice; here the two differ, and the first wins. A model given for
    // a web client does not reach the detail.
    EXPECT_EQ(deviceTitle(u"Browser"_s, u"navigateur web"_s, u""_s, u"web"_s), u"Browser"_s);
    EXPECT_EQ(deviceDetail(u"Browser"_s, u"navigateur web"_s, u"Pixel 9"_s, u""_s, u"web"_s), u""_s);
}

TEST(ClientNamesTest, ThisDevice) {
    // This expectation ties the test to a Linux machine.
    EXPECT_EQ(localPlatform(), u"linux"_s);
    EXPECT_FALSE(localOsName().isEmpty());
}
