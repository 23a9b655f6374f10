#pragma once

#include "engine_export.h"
#include "messenger.h"
#include "plugin_registry.h"
#include "view_host.h"

#include <QLibrary>
#include <QPointer>
#include <QStringList>

#include <memory>

namespace velmora::engine {

// What the engine runs: the application library, its asset folder, and the
// arguments handed to the application's entry point.
struct EngineProject {
    QString applicationLibrary;
    QString assetsPath;
    QStringList arguments;
};

// The engine: the messenger, the plug-in registry and the view, running one
// application library. The application's entry point runs on the event loop
// once it turns, after the host registered its plug-ins and channels.
class VELMORA_ENGINE_EXPORT Engine {
public:
    // The symbol the application library exports:
    //   extern "C" void velmora_app_entry(velmora::engine::Engine &, const QStringList &arguments)
    static constexpr const char *entrySymbol = "velmora_app_entry";
    using Entry = void (*)(Engine &, const QStringList &);

    // None when the library cannot be loaded or lacks the entry point (logged).
    static std::unique_ptr<Engine> start(EngineProject project);
    ~Engine();
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    const EngineProject &project() const { return _project; }
    Messenger &messenger() { return *_messenger; }
    PluginRegistry &plugins() { return _plugins; }
    // The view; it is deleted with the engine.
    ViewHost &view() { return *_view; }
    // An asset of the application by its path inside the asset folder.
    QString assetPath(const QString &relative) const;

private:
    Engine(EngineProject project, std::unique_ptr<QLibrary> library, Entry entry);

    EngineProject _project;
    // Its object only: the library itself stays loaded for the life of the
    // process, since the application's objects may outlive the engine.
    std::unique_ptr<QLibrary> _library;
    std::unique_ptr<Messenger> _messenger;
    PluginRegistry _plugins;
    QPointer<ViewHost> _view;
};

} // namespace velmora::engine
