// The URL launcher hands web and mail addresses to the desktop through
// xdg-open (no portal runs in the test session), whose browser is a script
// that writes down what it was given, and refuses every other address.
#include "desktop_url_launcher.h"
#include "run_task.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// xdg-open is a shell script that starts several programs before the
// browser: on a loaded machine that can take longer than the usual wait.
constexpr std::chrono::seconds browserStarts{30};

class UrlLauncherTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        QFile script(folder.filePath(QStringLiteral("browser")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + QFile::encodeName(openedFile()) + "'\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        _previousBrowser = qgetenv("BROWSER");
        qputenv("BROWSER", QFile::encodeName(script.fileName()));
    }
    void TearDown() override { qputenv("BROWSER", _previousBrowser); }

    QString openedFile() const { return folder.filePath(QStringLiteral("opened")); }
    QStringList opened() const {
        QFile file(openedFile());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QTemporaryDir folder;
    DesktopUrlLauncher launcher;

private:
    QByteArray _previousBrowser;
};

TEST_F(UrlLauncherTest, WebAddressesOpenInTheBrowserAsOneArgument) {
    const QUrl address(QStringLiteral("https://example.org/a path?q=1&r=$(touch x)#top"));
    ASSERT_TRUE(launcher.launch(address));
    ASSERT_TRUE(waitUntil([&] { return !opened().isEmpty(); }, browserStarts));
    EXPECT_EQ(opened(), QStringList{QString::fromUtf8(address.toEncoded())});
    EXPECT_FALSE(QFile::exists(QStringLiteral("x"))) << "no shell read the address";
}

TEST_F(UrlLauncherTest, OtherSchemesAreRefused) {
    for (const char *address : {"file:///etc/passwd", "javascript:alert(1)", "data:text/html,hi", "ftp://example.org/",
                                "smb://host/share", "quorin://open", "https://", "http:///path", "mailto:", "",
                                "relative/path", "/etc/passwd"})
        EXPECT_FALSE(launcher.launch(QUrl(QString::fromLatin1(address)))) << address;
    runEventsFor(std::chrono::milliseconds(500));
    EXPECT_TRUE(opened().isEmpty());
}

TEST_F(UrlLauncherTest, MailAndPlainWebAddressesAreAccepted) {
    EXPECT_TRUE(isLaunchable(QUrl(QStringLiteral("mailto:support@velmora.app"))));
    EXPECT_TRUE(isLaunchable(QUrl(QStringLiteral("HTTP://Example.org"))));
    EXPECT_TRUE(launcher.launch(QUrl(QStringLiteral("http://example.org/"))));
    EXPECT_TRUE(waitUntil([&] { return opened() == QStringList{QStringLiteral("http://example.org/")}; }, browserStarts));
}

} // namespace
