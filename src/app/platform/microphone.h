#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace velmora::engine {
class Messenger;
}

// The call engine's two questions to the runner's "brastel.quorin/mic" channel.
class Microphone {
public:
    static inline const QString channel = QStringLiteral("brastel.quorin/mic");

    // The default capture device's id (none when unknown). Raises
    // CallMicMissing or CallMicDenied; a channel failure is logged and gives none.
    static QCoro::Task<std::optional<QString>> defaultId(velmora::engine::Messenger *messenger);
    static QCoro::Task<std::optional<QString>> defaultId();
    // Raises CallCameraDenied when the system forbids the camera; a channel
    // failure is logged and returns normally.
    static QCoro::Task<> checkCamera(velmora::engine::Messenger *messenger);
    static QCoro::Task<> checkCamera();
};
