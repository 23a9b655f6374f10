// An application library for the runner's tests. It shows an empty root
// view and reports on stdout, one line each:
//   arguments <JSON list of its arguments>
//   frame visible=<0|1>          after each drawn frame, once the frame's callbacks ran
//   shown <x> <y> <width> <height> <title>   when the top-level window appears
//   minimized <0|1>              when the top-level window is minimised or restored
//   webrtc <ready|none>          whether the runner's WebRTC plug-in gave an engine that makes sessions
#include "calls/peer_session.h"
#include "engine/engine.h"
#include "engine/plugin_registry.h"
#include "engine/view_host.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

void report(const QString &line) {
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

// Looks the engine up the way the application does, and has it make and
// close one session.
QString webrtcReport(velmora::engine::Engine &engine) {
    const auto peers = engine.plugins().facility<PeerEngine>(QStringLiteral("webrtc"));
    if (!peers)
        return QStringLiteral("webrtc none");
    std::unique_ptr<PeerSession> session = peers->createSession(PeerConfig{Json::array(), false}, {});
    session->close().waitForFinished();
    return QStringLiteral("webrtc ready");
}

} // namespace

extern "C" Q_DECL_EXPORT void velmora_app_entry(velmora::engine::Engine &engine, const QStringList &arguments) {
    report(QStringLiteral("arguments ") +
           QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact)));
    report(webrtcReport(engine));
    auto &view = engine.view();
    auto *root = new QWidget;
    QObject::connect(&view, &velmora::engine::ViewHost::frameDrawn, root, [&view] {
        QTimer::singleShot(0, &view, [&view] {
            report(QStringLiteral("frame visible=%1").arg(view.topLevelWindow()->isVisible() ? 1 : 0));
        });
    });
    view.addTopLevelEventFilter(root, [&view](QEvent &event) {
        if (event.type() == QEvent::Show) {
            // Once the platform placed the window.
            QTimer::singleShot(0, &view, [&view] {
                const QWidget *window = view.topLevelWindow();
                report(QStringLiteral("shown %1 %2 %3 %4 %5")
                           .arg(window->pos().x())
                           .arg(window->pos().y())
                           .arg(window->width())
                           .arg(window->height())
                           .arg(window->windowTitle()));
            });
        }
        if (event.type() == QEvent::WindowStateChange)
            report(QStringLiteral("minimized %1").arg(view.topLevelWindow()->isMinimized() ? 1 : 0));
        return false;
    });
    view.setRoot(root);
}
