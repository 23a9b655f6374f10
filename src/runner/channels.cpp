#include "channels.h"

#include "engine/messenger.h"

namespace runner {

namespace {

const auto dropChannel = QStringLiteral("brastel.quorin/drop");

} // namespace

const QStringList &RunnerChannels::names() {
    static const QStringList list{
        QStringLiteral("brastel.quorin/video"), QStringLiteral("brastel.quorin/mic"),
        QStringLiteral("brastel.quorin/toasts"), dropChannel,
        QStringLiteral("brastel.quorin/clipboard"),
    };
    return list;
}

RunnerChannels::RunnerChannels(velmora::engine::Messenger &messenger) {
    using namespace velmora::engine;
    for (const auto &name : names()) {
        auto channel = std::make_unique<MethodChannel>(messenger, Side::host, name);
        // The application serves "drop"; the runner serves the others. Their
        // methods come with their facilities; until then a call is not implemented.
        if (name != dropChannel)
            channel->setHandler([](const MethodCall &, Reply reply) { reply.notImplemented(); });
        _channels.push_back(std::move(channel));
    }
}

RunnerChannels::~RunnerChannels() = default;

} // namespace runner
