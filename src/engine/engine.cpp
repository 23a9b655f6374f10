#include "engine.h"

#include "engine_logging.h"
#include "view_host.h"

#include <QDir>

namespace velmora::engine {

std::unique_ptr<Engine> Engine::start(EngineProject project) {
    // Kept loaded for the life of the process: the application's objects may
    // outlive the engine during shutdown.
    auto *library = new QLibrary(project.applicationLibrary);
    if (!library->load()) {
        qCWarning(lcEngine) << "cannot load the application library:" << library->errorString();
        delete library;
        return nullptr;
    }
    const auto entry = reinterpret_cast<Entry>(library->resolve(entrySymbol));
    if (!entry) {
        qCWarning(lcEngine) << "the application library has no entry point:" << library->errorString();
        library->unload();
        delete library;
        return nullptr;
    }
    return std::unique_ptr<Engine>(new Engine(std::move(project), entry));
}

Engine::Engine(EngineProject project, Entry entry)
    : _project(std::move(project)), _messenger(std::make_unique<Messenger>()), _plugins(*_messenger),
      _view(new ViewHost) {
    QMetaObject::invokeMethod(
        _messenger.get(),
        [this, entry] {
            try {
                entry(*this, _project.arguments);
            } catch (const std::exception &error) {
                qCCritical(lcEngine) << "the application failed to start:" << error.what();
            }
        },
        Qt::QueuedConnection);
}

Engine::~Engine() { delete _view.data(); }

QString Engine::assetPath(const QString &relative) const { return QDir(_project.assetsPath).filePath(relative); }

} // namespace velmora::engine
