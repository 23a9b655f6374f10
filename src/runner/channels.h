#pragma once

#include <QDBusConnection>
#include <QStringList>

#include <memory>

class QWidget;

namespace velmora::engine {
class Messenger;
} // namespace velmora::engine

namespace runner {

class ClipboardChannel;
class FileDropTarget;
class MicChannel;
class ToastChannel;
class VideoChannel;

// The runner's five method channels, created in the order video, mic,
// toasts, drop, clipboard, and kept for the life of the window. Files
// dragged onto `window` go to the drop channel; notifications are removed
// through the notification server on `bus`.
class RunnerChannels {
public:
    static const QStringList &names();

    RunnerChannels(velmora::engine::Messenger &messenger, QWidget &window,
                   QDBusConnection bus = QDBusConnection::sessionBus());
    ~RunnerChannels();

private:
    std::unique_ptr<VideoChannel> _video;
    std::unique_ptr<MicChannel> _mic;
    std::unique_ptr<ToastChannel> _toasts;
    std::unique_ptr<FileDropTarget> _drop;
    std::unique_ptr<ClipboardChannel> _clipboard;
};

} // namespace runner
