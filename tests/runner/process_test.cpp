// The runner as the user starts it: real processes of the program, with the
// test application library beside it (see test_app.cpp for what it reports).
#include "build_paths.h"
#include "run_task.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>

#include <csignal>

namespace {

using namespace std::chrono_literals;

// Runs one process of the program and gathers its output by line. The output arrives through the
// event loop, so it grows while line or exitCode waits and not in between.
class Quorin {
public:
    Quorin(const QString &runtimeFolder, const QStringList &arguments,
           const QString &program = inBuildFolder(QStringLiteral(QUORIN_UNDER_TEST)),
           const QProcessEnvironment &extra = QProcessEnvironment()) {
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Inserted last, so a caller's variables win over the system's and over the two set above.
        environment.insert(extra);
        _process.setProcessEnvironment(environment);
        // The program's log joins what the test application reports.
        _process.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&_process, &QProcess::readyReadStandardOutput, [this] {
            // A line without its newline stays in the process's buffer until the rest arrives, so
            // no half line is ever compared.
            while (_process.canReadLine())
                _lines.append(QString::fromUtf8(_process.readLine()).trimmed());
        });
        _process.start(program, arguments);
    }
    ~Quorin() {
        // The process is ended here, while _lines still exists: members are destroyed in reverse
        // order, so _lines goes before _process, whose output handler appends to it.
        if (_process.state() != QProcess::NotRunning) {
            _process.kill();
            _process.waitForFinished();
        }
    }

    // The first line that starts with the prefix, waiting for it.
    std::optional<QString> line(const QString &prefix, std::chrono::milliseconds limit = 20s) {
        std::optional<QString> found;
        waitUntil(
            [&] {
                // Each try searches from the first line, so output that came before the call
                // counts too. If a prefix fits several lines, the earliest one is returned, even
                // when a newer one was meant.
                for (const auto &line : _lines) {
                    if (line.startsWith(prefix)) {
                        found = line;
                        return true;
                    }
                }
                return false;
            },
            limit);
        return found;
    }
    // Does not wait. It is useful once something printed later, or the end of the process, shows
    // that the line would have been read by now.
    bool hasLine(const QString &prefix) const {
        return std::any_of(_lines.begin(), _lines.end(), [&](const QString &line) { return line.startsWith(prefix); });
    }
    bool hasLineContaining(const QString &text) const {
        return std::any_of(_lines.begin(), _lines.end(), [&](const QString &line) { return line.contains(text); });
    }
    // What the program wrote, for the message of a failure.
    std::string log() const { return _lines.join(u'\n').toStdString(); }
    // Call it while the process runs: the id is 0 otherwise, and kill with 0 signals the caller's
    // own process group.
    void signal(int number) { ::kill(static_cast<pid_t>(_process.processId()), number); }
    std::optional<int> exitCode(std::chrono::milliseconds limit = 20s) {
        if (!waitUntil([&] { return _process.state() == QProcess::NotRunning; }, limit))
            return std::nullopt;
        // Empty both when the time runs out and when the process crashed or was ended by a signal,
        // so comparing with a number also proves an ordinary exit.
        return _process.exitStatus() == QProcess::NormalExit ? std::optional(_process.exitCode()) : std::nullopt;
    }

private:
    QProcess _process;
    QStringList _lines;
};

class RunnerProcess : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(_runtime.isValid());
        // Leaves the folder to its owner alone, mode 0700, as is required of a runtime folder.
        QFile::setPermissions(_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString runtime() const { return _runtime.path(); }

private:
    // New for each test and removed after it, so instances of different tests do not find each
    // other.
    QTemporaryDir _runtime;
};

TEST_F(RunnerProcess, ShowsItsWindowAtItsPlaceOnceTheFirstFrameIsDrawn) {
    Quorin quorin(runtime(), {});
    // An empty list: the program's own name is not passed on as an argument.
    EXPECT_EQ(quorin.line(QStringLiteral("arguments")), QStringLiteral("arguments []"));
    // The fields are left, top, width, height and title.
    EXPECT_EQ(quorin.line(QStringLiteral("shown")), QStringLiteral("shown 10 10 1200 800 Velmora"));
    EXPECT_EQ(quorin.line(QStringLiteral("frame")), QStringLiteral("frame visible=1"));
}

TEST_F(RunnerProcess, GivesTheApplicationAWorkingWebRtcEngine) {
    Quorin quorin(runtime(), {});
    EXPECT_EQ(quorin.line(QStringLiteral("webrtc")), QStringLiteral("webrtc ready"));
}

// The offscreen desktop shows no tray: started minimised, the window is where the person finds it.
// A system without libnice's elements: the program starts, without calls, and its log says why.
TEST_F(RunnerProcess, WithoutTheElementsOfCallsItStartsWithCallsOff) {
    const QString plugins = runtime() + QStringLiteral("/gst-plugins");
    ASSERT_TRUE(QDir().mkpath(plugins));
    const QDir system(QStringLiteral(GST_PLUGINS_DIR));
    // Rebuilds the system's plugin folder out of links and leaves one library out, so the other
    // elements remain available.
    for (const QString &name : system.entryList({QStringLiteral("*.so")}, QDir::Files)) {
        if (name != QLatin1String("libgstnice.so")) {
            ASSERT_TRUE(QFile::link(system.filePath(name), plugins + u'/' + name));
        }
    }
    QProcessEnvironment gstreamer;
    gstreamer.insert(QStringLiteral("GST_PLUGIN_SYSTEM_PATH_1_0"), plugins);
    gstreamer.insert(QStringLiteral("GST_PLUGIN_PATH_1_0"), QString());
    // A registry file of its own: GStreamer caches what it has scanned, and the user's cache
    // should be neither read nor rewritten by this test.
    gstreamer.insert(QStringLiteral("GST_REGISTRY_1_0"), runtime() + QStringLiteral("/registry.bin"));

    Quorin quorin(runtime(), {}, inBuildFolder(QStringLiteral(QUORIN_UNDER_TEST)), gstreamer);
    EXPECT_EQ(quorin.line(QStringLiteral("webrtc")), QStringLiteral("webrtc none"));
    EXPECT_EQ(quorin.line(QStringLiteral("frame")), QStringLiteral("frame visible=1"));
    // No wait is needed for this log line, as the frame line before it has already been read from
    // the same merged output.
    EXPECT_TRUE(quorin.hasLineContaining(QStringLiteral("calls are off: GStreamer lacks nicesrc, nicesink")));
}

TEST_F(RunnerProcess, StartedMinimizedWithoutATrayAppearsMinimizedAndPassesEveryArgumentOn) {
    // The accepted switch stands among lookalikes in other case or with a value. All four must
    // reach the application in order, including the one the runner acts on itself.
    const QStringList arguments{QStringLiteral("--Minimized"), QStringLiteral("--minimized"),
                                QStringLiteral("/tmp/zoë été.mp4"), QStringLiteral("--minimized=1")};
    Quorin quorin(runtime(), arguments);
    const auto reported = quorin.line(QStringLiteral("arguments "));
    ASSERT_TRUE(reported);
    // The prefix "arguments " has 10 characters, so the rest is the JSON array; parsing it avoids
    // comparing quotes and escapes.
    EXPECT_EQ(QJsonDocument::fromJson(reported->mid(10).toUtf8()).array().toVariantList(),
              QVariant(arguments).toList());
    EXPECT_EQ(quorin.line(QStringLiteral("minimized")), QStringLiteral("minimized 1"));
    EXPECT_EQ(quorin.line(QStringLiteral("frame")), QStringLiteral("frame visible=1"));
}

TEST_F(RunnerProcess, ASecondStartShowsTheFirstInstanceAndEndsWithZero) {
    Quorin first(runtime(), {QStringLiteral("--minimized")});
    // The first instance must be running before the second starts, or the second could become the
    // first. Both find each other through the shared runtime folder.
    ASSERT_EQ(first.line(QStringLiteral("minimized")), QStringLiteral("minimized 1"));

    Quorin second(runtime(), {QStringLiteral("--other")});
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_FALSE(second.hasLine(QStringLiteral("arguments"))) << "the second start runs no application";
    // The full text is needed as prefix: "minimized" alone would return the older line "minimized
    // 1" again.
    EXPECT_EQ(first.line(QStringLiteral("minimized 0")), QStringLiteral("minimized 0"));
    EXPECT_EQ(first.line(QStringLiteral("shown")), QStringLiteral("shown 10 10 1200 800 Velmora"));
}

TEST_F(RunnerProcess, EndsWithOneWhenTheWindowCannotBeMade) {
    // The program alone, without the application library in "data" beside it.
    const QString alone = runtime() + QStringLiteral("/quorin");
    // QFile::copy keeps the permissions, so the copy can be executed.
    ASSERT_TRUE(QFile::copy(inBuildFolder(QStringLiteral(QUORIN_UNDER_TEST)), alone));
    Quorin quorin(runtime(), {}, alone);
    EXPECT_EQ(quorin.exitCode(), 1);
}

// The program as shipped, with its own application: the end of a desktop
// session reaches its normal quit, which saves before the process ends.
TEST_F(RunnerProcess, TheEndOfTheSessionQuitsThroughTheNormalQuit) {
    QProcessEnvironment folders;
    // Sends the shipped application's settings, cache and data into the temporary folder and away
    // from those of the person running the test.
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
        folders.insert(QString::fromLatin1(name), runtime() + u'/' + QString::fromLatin1(name));
    // The line awaited below is a debug message and does not appear unless this category is
    // switched on.
    folders.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("velmora.runner.debug=true"));
    Quorin quorin(runtime(), {}, inBuildFolder(QStringLiteral(QUORIN_AS_SHIPPED)), folders);
    // Waits until the program is fully up. A signal that came before its handler was in place
    // would end the process directly, and exitCode would be empty.
    ASSERT_TRUE(quorin.line(QStringLiteral("velmora.runner: first frame drawn")));

    quorin.signal(SIGTERM);
    // 10 s leaves room for the 2 s of the hang-up and the 5 s of the save, should both run out.
    EXPECT_EQ(quorin.exitCode(10s), 0) << "ended by its quit, not by the signal, within the quit's bounds:\n"
                                        << quorin.log();
    EXPECT_TRUE(quorin.hasLineContaining(QStringLiteral("signal 15 received: quitting")));
}

} // namespace
