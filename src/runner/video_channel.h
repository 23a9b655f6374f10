#pragma once

#include "engine/messenger.h"

#include <QObject>

namespace runner {

// "brastel.quorin/video": "poster" {"path"} answers a poster of the video
// file, {"jpeg", "width", "height", "duration_ms"}, or null when none can be
// made. Each request decodes on a thread of its own; its answer is given on
// this object's thread.
class VideoChannel : public QObject {
    Q_OBJECT
public:
    explicit VideoChannel(velmora::engine::Messenger &messenger);
    ~VideoChannel() override;

private:
    void handle(const velmora::engine::MethodCall &call, velmora::engine::Reply reply);
    void startPoster(const QString &path, velmora::engine::Reply reply);

    velmora::engine::MethodChannel _channel;
};

} // namespace runner
