#pragma once

#include <QStringList>

#include <memory>
#include <vector>

namespace velmora::engine {
class Messenger;
class MethodChannel;
} // namespace velmora::engine

namespace runner {

// The runner's five method channels, created in the order video, mic,
// toasts, drop, clipboard, and kept for the life of the window.
class RunnerChannels {
public:
    static const QStringList &names();

    explicit RunnerChannels(velmora::engine::Messenger &messenger);
    ~RunnerChannels();

private:
    std::vector<std::unique_ptr<velmora::engine::MethodChannel>> _channels;
};

} // namespace runner
