#pragma once

#include <QStringList>

namespace velmora::engine {
class Engine;
}
namespace engine = velmora::engine;

// The application's start: run by the engine once its event loop turns, with
// the command-line arguments (program name dropped).
void startApplication(engine::Engine &engine, const QStringList &arguments);
