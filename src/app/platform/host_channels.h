#pragma once

namespace velmora::engine {
class Messenger;
}

// The messenger over which the platform services reach the runner's native
// channels ("brastel.quorin/drop", "/clipboard", "/mic", "/video"). The entry
// point attaches the engine's messenger once; until then the services that
// need it answer as if the channel had no handler.
namespace HostChannels {
void attach(velmora::engine::Messenger *messenger);
velmora::engine::Messenger *messenger();
} // namespace HostChannels
