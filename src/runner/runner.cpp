/*
 * Assembles the program and runs it until the event loop ends. The arguments are read once and
 * serve both the engine's project and the choice of how the window starts. The single-instance
 * check comes before the theme and the engine, so a later start asks the running one to show
 * itself and leaves without building either.
 */
#include "runner.h"

#include "command_line.h"
#include "engine_window.h"
#include "runner_logging.h"
#include "single_instance.h"
#include "window_theme.h"

#include "velmora_version.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QStandardPaths>
#include <QSystemTrayIcon>

#include <optional>

namespace runner {

namespace {

const auto windowTitle = QStringLiteral("Velmora");
constexpr QPoint windowOrigin(10, 10);
constexpr QSize windowSize(1200, 800);

// The application library and its assets live in "data" beside the executable.
velmora::engine::EngineProject projectBeside(const QString &executableFolder, QStringList arguments) {
    // For an executable in /opt/app this gives /opt/app/data/app.so and /opt/app/data/app_assets.
    const QDir data(QDir(executableFolder).filePath(QStringLiteral("data")));
    return {data.filePath(QStringLiteral("app.so")), data.filePath(QStringLiteral("app_assets")),
            std::move(arguments)};
}

} // namespace

int run(int argc, char **argv) {
    // Read before Qt takes its own options out of argv: the application gets them all.
    const QStringList arguments = commandLineArgsUtf8(argc, argv);

    // Qt Multimedia plays video and opens the microphone through GStreamer:
    // its other backend fails without a sound card.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quorin"));
    QApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION_FULL));
    QApplication::setDesktopFileName(QStringLiteral(VELMORA_APP_ID));

    // Declared outside the block because the lock must be held until run returns. It stays empty
    // when there is no runtime folder, and the program then starts without the check.
    std::optional<SingleInstance> instance;
    const QString runtimeFolder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtimeFolder.isEmpty()) {
        instance.emplace(runtimeFolder);
        if (!instance->acquire()) {
            // The exit code is 0 whether or not the request got through.
            if (!instance->askRunningInstanceToShow())
                qCInfo(lcRunner) << "another instance is starting; its window is not reachable yet";
            return 0;
        }
    }

    WindowTheme theme;
    // Applied once by hand for the scheme at start; the connection below covers later changes.
    applyColorScheme(theme.scheme());
    QObject::connect(&theme, &WindowTheme::schemeChanged, &application, &applyColorScheme);

    const auto project = projectBeside(QApplication::applicationDirPath(), arguments);
    QApplication::setWindowIcon(QIcon(QDir(project.assetsPath).filePath(QStringLiteral("assets/branding/tray.ico"))));
    // Declared after the application object and so destroyed before it, as Qt requires of widgets.
    EngineWindow window(project, startState(arguments, QSystemTrayIcon::isSystemTrayAvailable()));
    if (!window.open(windowTitle, windowOrigin, windowSize))
        return 1;
    if (instance)
        QObject::connect(&*instance, &SingleInstance::showRequested, &window, &EngineWindow::bringToFront);
    return QApplication::exec();
}

} // namespace runner
