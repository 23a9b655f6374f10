#pragma once

#include "engine/messenger.h"

#include <QString>

namespace runner {

// "brastel.quorin/mic", arguments ignored:
//  - "camera" answers {"status": "denied"} when the system has camera device
//    nodes and none of them may be opened, else {"status": "ok"};
//  - "default" answers {"status": "none"} without a default audio input, else
//    {"status": "ok", "id": its id}.
class MicChannel {
public:
    // `deviceFolder` holds the camera device nodes ("video0", ...).
    explicit MicChannel(velmora::engine::Messenger &messenger, QString deviceFolder = QStringLiteral("/dev"));

private:
    void handle(const velmora::engine::MethodCall &call, velmora::engine::Reply reply) const;
    QString cameraStatus() const;

    QString _deviceFolder;
    velmora::engine::MethodChannel _channel;
};

} // namespace runner
