/*
 * Drives the launch-at-login switch end to end and checks the desktop entry it leaves on disk. The
 * fixture redirects XDG_CONFIG_HOME to a temporary folder, so the entry path follows it and the
 * user's own autostart folder stays untouched. One test goes from off to on and back, one feeds
 * paths straight to the quoting function without the fixture, and one makes the write fail.
 */
#include "platform/desktop_service.h"
#include "platform/desktop_service_autostart.h"

#include "run_task.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Points the desktop's configuration folder at a throw-away one.
class Autostart : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(_config.isValid());
        _previous = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", _config.path().toLocal8Bit());
    }
    void TearDown() override { qputenv("XDG_CONFIG_HOME", _previous); }
    QString config() const { return _config.path(); }

private:
    QTemporaryDir _config;
    QByteArray _previous;
};

// Gives what follows the first "Exec=", so `Exec="/a" --minimized` yields `"/a" --minimized`. An
// unreadable file and one without such a line both give an empty string, which fails the
// comparison in the test.
QString execLineOf(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    for (const auto &line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        if (line.startsWith(QStringLiteral("Exec=")))
            return line.mid(5);
    }
    return {};
}

TEST_F(Autostart, TheEntryIsWrittenReadBackAndRemoved) {
    EXPECT_EQ(LaunchAtLogin::entryPath(), config() + QStringLiteral("/autostart/Quorel.desktop"));
    EXPECT_FALSE(runTask(DesktopService::launchAtStartup()));

    runTask(DesktopService::setLaunchAtStartup(true));
    EXPECT_TRUE(runTask(DesktopService::launchAtStartup()));
    // The expected text puts the path between quotes unescaped, so it matches only while the
    // running executable's path has no character that needs escaping.
    EXPECT_EQ(execLineOf(LaunchAtLogin::entryPath()),
              u'"' + LaunchAtLogin::runningExecutable() + QStringLiteral("\" --minimized"));

    // Turning it on again keeps one entry; off removes it, twice is harmless.
    runTask(DesktopService::setLaunchAtStartup(true));
    // Counts every file in the folder, so a second entry under another name would fail too.
    EXPECT_EQ(QDir(config() + QStringLiteral("/autostart")).entryList(QDir::Files).size(), 1);
    runTask(DesktopService::setLaunchAtStartup(false));
    EXPECT_FALSE(runTask(DesktopService::launchAtStartup()));
    runTask(DesktopService::setLaunchAtStartup(false));
    EXPECT_FALSE(QFile::exists(LaunchAtLogin::entryPath()));
}

TEST(AutostartExecLine, QuotesThePathSoThatItStaysOneArgument) {
    const struct {
        const char *path;
        const char *line;
    } cases[] = {
        {"/usr/bin/quorin", R"("/usr/bin/quorin" --minimized)"},
        {"/home/zoë/My Apps/quorin", R"("/home/zoë/My Apps/quorin" --minimized)"},
        // Quote, backquote and dollar take a backslash; the backslash itself
        // is then written twice more in the entry's string.
        {R"(/opt/a"b`c$d/quorin)", R"("/opt/a\\"b\\`c\\$d/quorin" --minimized)"},
        {R"(/opt/back\slash/quorin)", R"("/opt/back\\\\slash/quorin" --minimized)"},
        {"/opt/100%/quorin", R"("/opt/100%%/quorin" --minimized)"},
    };
    for (const auto &test : cases)
        EXPECT_EQ(LaunchAtLogin::execLine(QString::fromUtf8(test.path)), QString::fromUtf8(test.line)) << test.path;

    // A desktop entry is read line by line, so a raw newline would cut the Exec value short; the
    // path is refused instead.
    EXPECT_THROW(LaunchAtLogin::execLine(QStringLiteral("/opt/new\nline/quorin")), std::invalid_argument);
}

TEST_F(Autostart, AnEntryThatCannotBeWrittenIsAnError) {
    // The autostart folder's place is taken by a file.
    QFile blocker(config() + QStringLiteral("/autostart"));
    // Opening for writing creates the file, and no folder of that name can then be made.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(runTask(DesktopService::setLaunchAtStartup(true)), std::runtime_error);
    EXPECT_FALSE(runTask(DesktopService::launchAtStartup()));
}

} // namespace
