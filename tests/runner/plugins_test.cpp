/*
 * Registers the runner's plugins and channels on a bare messenger and checks their names, their
 * order and how they answer. The plugins go through a registry, which then has to return their
 * facilities by name and type; the channels are made directly for a window. Calls are sent from
 * the application's side of the same messenger, and runTask runs the event loop until the reply is
 * there.
 */
#include "channels.h"
#include "inert_plugin.h"
#include "plugins.h"

#include "engine/messenger.h"
#include "calls/peer_session.h"
#include "engine/plugin_registry.h"
#include "platform/audio_player.h"
#include "platform/audio_recorder.h"
#include "platform/emoji_picker.h"
#include "platform/file_dialogs.h"
#include "platform/url_launcher.h"
#include "platform/video_player.h"
#include "storage/secure_storage.h"

#include "run_task.h"

#include <QWidget>

#include <gtest/gtest.h>

using namespace velmora::engine;

namespace {

TEST(Plugins, AreRegisteredInTheirFixedOrder) {
    Messenger messenger;
    PluginRegistry registry(messenger);
    runner::registerAllPlugins(registry);
    // Compared with both the names in the registry and the list from pluginOrder, so the two
    // cannot drift apart unnoticed.
    const QStringList expected{
        QStringLiteral("audio_player"), QStringLiteral("emoji_picker"), QStringLiteral("file_selector"),
        QStringLiteral("push_core"),    QStringLiteral("secure_storage"), QStringLiteral("webrtc"),
        QStringLiteral("audio_recorder"), QStringLiteral("url_launcher"), QStringLiteral("share_sheet"),
        QStringLiteral("video_player"),
    };
    EXPECT_EQ(registry.names(), expected);
    EXPECT_EQ(runner::pluginOrder(), expected);
    // The lookup takes the name and the type together. push_core and share_sheet are absent from
    // these checks; the next test shows them as inert.
    EXPECT_NE(registry.facility<SecureStorage>(QStringLiteral("secure_storage")), nullptr);
    EXPECT_NE(registry.facility<PeerEngine>(QStringLiteral("webrtc")), nullptr);
    EXPECT_NE(registry.facility<AudioPlayers>(QStringLiteral("audio_player")), nullptr);
    EXPECT_NE(registry.facility<FileDialogs>(QStringLiteral("file_selector")), nullptr);
    EXPECT_NE(registry.facility<UrlLauncher>(QStringLiteral("url_launcher")), nullptr);
    EXPECT_NE(registry.facility<VideoPlayers>(QStringLiteral("video_player")), nullptr);
    EXPECT_NE(registry.facility<EmojiPicker>(QStringLiteral("emoji_picker")), nullptr);
    EXPECT_NE(registry.facility<AudioRecorders>(QStringLiteral("audio_recorder")), nullptr);
}

TEST(Plugins, AnInertPluginAnswersEveryCallAsNotImplemented) {
    Messenger messenger;
    PluginRegistry registry(messenger);
    runner::registerAllPlugins(registry);
    for (const auto &name : {QStringLiteral("push_core"), QStringLiteral("share_sheet")}) {
        // The channel name is derived from the plugin's name. An inert plugin must still reply, or
        // the caller would wait for an answer that never comes.
        MethodChannel channel(messenger, Side::app, pluginChannelName(name));
        const auto response = runTask(channel.call(QStringLiteral("anything"), qint32(1)));
        EXPECT_EQ(response.kind(), MethodResponse::Kind::notImplemented) << name.toStdString();
    }
}

TEST(RunnerChannels, AreMadeInOrderAndAnswerUnknownMethodsAsNotImplemented) {
    // The names can be read before any channel exists. Their order is part of the check, as lists
    // are compared item by item.
    EXPECT_EQ(runner::RunnerChannels::names(),
              (QStringList{QStringLiteral("brastel.quorin/video"), QStringLiteral("brastel.quorin/mic"),
                           QStringLiteral("brastel.quorin/toasts"), QStringLiteral("brastel.quorin/drop"),
                           QStringLiteral("brastel.quorin/clipboard")}));
    Messenger messenger;
    QWidget window;
    runner::RunnerChannels channels(messenger, window);
    // Making the channels turns this on for the window, because the drop channel needs its drag
    // events.
    EXPECT_TRUE(window.acceptDrops());
    for (const auto &name : runner::RunnerChannels::names()) {
        MethodChannel channel(messenger, Side::app, name);
        // An unknown method shows that a handler is attached to each name without setting off a
        // real action.
        EXPECT_EQ(runTask(channel.call(QStringLiteral("unknown"))).kind(), MethodResponse::Kind::notImplemented)
            << name.toStdString();
    }
}

} // namespace
