/*
 * Loads an application library and starts its entry function. start() returns null when loading or
 * the symbol lookup fails; otherwise the constructor queues the entry call on the messenger. If
 * the engine is destroyed before the loop turns, the messenger goes with it and the queued call is
 * discarded, so the captured pointer is not used.
 */
#include "engine.h"

#include "engine_logging.h"
#include "view_host.h"

#include <QDir>

namespace velmora::engine {

std::unique_ptr<Engine> Engine::start(EngineProject project) {
    auto library = std::make_unique<QLibrary>(project.applicationLibrary);
    if (!library->load()) {
        qCWarning(lcEngine) << "cannot load the application library:" << library->errorString();
        return nullptr;
    }
    const auto entry = reinterpret_cast<Entry>(library->resolve(entrySymbol));
    if (!entry) {
        qCWarning(lcEngine) << "the application library has no entry point:" << library->errorString();
        library->unload();
        return nullptr;
    }
    return std::unique_ptr<Engine>(new Engine(std::move(project), std::move(library), entry));
}

Engine::Engine(EngineProject project, std::unique_ptr<QLibrary> library, Entry entry)
    : _project(std::move(project)), _library(std::move(library)), _messenger(std::make_unique<Messenger>()),
      _plugins(*_messenger), _view(new ViewHost) {
    QMetaObject::invokeMethod(
        _messenger.get(),
        [this, entry] {
            // An exception must not escape into the event loop; it is logged and the engine stays
            // alive.
            try {
                entry(*this, _project.arguments);
            } catch (const std::exception &error) {
                qCCritical(lcEngine) << "the application failed to start:" << error.what();
            }
        },
        Qt::QueuedConnection);
}

// The pointer is null if a parent widget has already deleted the view.
Engine::~Engine() { delete _view.data(); }

QString Engine::assetPath(const QString &relative) const { return QDir(_project.assetsPath).filePath(relative); }

} // namespace velmora::engine
