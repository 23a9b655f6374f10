#include "main.h"

#include "engine/engine.h"
#include "engine/view_host.h"
#include "platform/desktop_service.h"
#include "platform/desktop_service_qt.h"
#include "platform/platform_logging.h"
#include "api/detached.h"
#include "state/data_usage.h"

#include <QWidget>

void startApplication(engine::Engine &engine, const QStringList &) {
    static EngineDesktopShell shell(engine);
    auto &desktop = DesktopService::instance();
    desktop.flushPending = []() -> QCoro::Task<> {
        DataUsage::instance().flush();
        co_return;
    };
    runDetached(desktop.init(QStringLiteral("en"), shell), lcPlatform(), "desktop set-up");
    engine.view().setRoot(new QWidget);
}
