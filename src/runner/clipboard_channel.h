#pragma once

#include "engine/messenger.h"

namespace runner {

// "brastel.quorin/clipboard", arguments ignored:
//  - "read" answers {"files": the clipboard's local files in order,
//    "text": whether it holds text, "image": whether it holds an image};
//  - "image" answers {"png": bytes}, the clipboard's PNG or its image
//    encoded as PNG, or null when it holds no image.
class ClipboardChannel {
public:
    explicit ClipboardChannel(velmora::engine::Messenger &messenger);

private:
    velmora::engine::MethodChannel _channel;
};

} // namespace runner
