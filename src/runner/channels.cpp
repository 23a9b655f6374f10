/*
 * Builds the runner's method channels on one messenger and owns them, so that they come and go
 * together. The clipboard, drop and microphone classes spell their channel names again, so a name
 * changed in this list must be changed there too.
 */
#include "channels.h"

#include "clipboard_channel.h"
#include "drop_target.h"
#include "mic_channel.h"
#include "toast_channel.h"
#include "video_channel.h"

namespace runner {

const QStringList &RunnerChannels::names() {
    static const QStringList list{
        QStringLiteral("brastel.quorin/video"), QStringLiteral("brastel.quorin/mic"),
        QStringLiteral("brastel.quorin/toasts"), QStringLiteral("brastel.quorin/drop"),
        QStringLiteral("brastel.quorin/clipboard"),
    };
    return list;
}

RunnerChannels::RunnerChannels(velmora::engine::Messenger &messenger, QWidget &window, QDBusConnection bus)
    : _video(std::make_unique<VideoChannel>(messenger)),
      _mic(std::make_unique<MicChannel>(messenger)),
      _toasts(std::make_unique<ToastChannel>(messenger, std::move(bus))),
      _drop(std::make_unique<FileDropTarget>(messenger, window)),
      _clipboard(std::make_unique<ClipboardChannel>(messenger)) {}

// Defined here because unique_ptr cannot delete a class that is only forward declared.
RunnerChannels::~RunnerChannels() = default;

} // namespace runner
