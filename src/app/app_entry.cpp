// The one symbol the engine looks up in the application library.
#include "main.h"

#include "engine/engine.h"

extern "C" Q_DECL_EXPORT void velmora_app_entry(velmora::engine::Engine &engine, const QStringList &arguments) {
    startApplication(engine, arguments);
}
