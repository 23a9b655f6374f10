#include "main.h"

#include "api/detached.h"
#include "api/server_url.h"
#include "calls/audio_call_player.h"
#include "calls/peer_session.h"
#include "engine/engine.h"
#include "engine/view_host.h"
#include "l10n/l10n.h"
#include "platform/audio_recorder.h"
#include "platform/desktop_service.h"
#include "platform/desktop_service_qt.h"
#include "platform/emoji_picker.h"
#include "platform/file_dialogs.h"
#include "platform/host_channels.h"
#include "platform/notification_sound_player.h"
#include "platform/platform_logging.h"
#include "platform/termination_signals.h"
#include "platform/url_launcher.h"
#include "platform/video_player.h"
#include "platform/video_sources.h"
#include "screens/media/voice_track.h"
#include "screens/root/root_view.h"
#include "state/app_core.h"
#include "state/data_usage.h"
#include "storage/secure_storage.h"
#include "toolkit/accessibility.h"
#include "toolkit/overlay_host.h"
#include "toolkit/router.h"
#include "toolkit/snack_bar_host.h"
#include "widgets/avatar.h"

#ifdef VELMORA_E2E_CLIENT
#include "e2e_clock.h"
#include "storage/preferences.h"
#endif

#include <QCoroFuture>
#include <QDir>

#include <memory>

namespace {

// The keyring facility that the engine's secure-storage plug-in published.
std::shared_ptr<SecureStorage> engineSecureStorage(engine::Engine &engine) {
    auto secrets = engine.plugins().facility<SecureStorage>(QStringLiteral("secure_storage"));
    if (!secrets)
        qFatal("The secure storage plug-in is not registered");
    return secrets;
}

// The WebRTC plug-in's engine, or none where it is not available: the
// application then runs without calls.
std::shared_ptr<PeerEngine> enginePeers(engine::Engine &engine) {
    auto peers = engine.plugins().facility<PeerEngine>(QStringLiteral("webrtc"));
    if (!peers)
        qCInfo(lcPlatform) << "no WebRTC engine: calls are off";
    return peers;
}

// The audio player plug-in's players, or none: call and notification
// sounds are then silent.
std::shared_ptr<AudioPlayers> engineAudioPlayers(engine::Engine &engine) {
    auto players = engine.plugins().facility<AudioPlayers>(QStringLiteral("audio_player"));
    if (!players)
        qCInfo(lcPlatform) << "no audio player: sounds are off";
    return players;
}

// The call sounds' players over the audio player plug-in.
AudioCallSounds::PlayerFactory callSoundPlayers(const std::shared_ptr<AudioPlayers> &audio, const QString &assets) {
    if (!audio)
        return {};
    return [audio, assets] { return std::make_unique<AudioCallPlayer>(audio->create(assets)); };
}

// The notification sounds play through the audio player plug-in; their
// files are assets like every sound of the application.
void attachNotifySound(const std::shared_ptr<AudioPlayers> &audio, const QString &assets) {
    if (!audio)
        return;
    NotifySound &sound = NotifySound::instance();
    sound.makePlayer = [audio, assets] { return std::make_unique<NotificationSoundPlayer>(audio->create(assets)); };
    sound.assetPath = [assets](const QString &relative) {
        return QDir(assets).filePath(QStringLiteral("assets/") + relative);
    };
}

} // namespace

void startApplication(engine::Engine &engine, const QStringList &) {
    // Before the first widget a screen reader may ask about.
    toolkit::installAccessibility();
    // The platform services reach the runner's native channels through it.
    HostChannels::attach(&engine.messenger());
    // They live until the process ends.
    static EngineDesktopShell shell(engine);
    static const std::shared_ptr<SecureStorage> secrets = engineSecureStorage(engine);
    static const std::shared_ptr<PeerEngine> peers = enginePeers(engine);
    static const std::shared_ptr<AudioPlayers> audio = engineAudioPlayers(engine);
    const QString assets = engine.project().assetsPath;
    setBrandAssetsFolder(assets);
    attachNotifySound(audio, assets);
    if (audio)
        VoiceTrack::setPlayers([assets] { return audio->create(assets); });
    FileDialogs::install(engine.plugins().facility<FileDialogs>(QStringLiteral("file_selector")));
    installUrlLauncher(engine.plugins().facility<UrlLauncher>(QStringLiteral("url_launcher")));
    installVideoPlayers(engine.plugins().facility<VideoPlayers>(QStringLiteral("video_player")));
    installEmojiPicker(engine.plugins().facility<EmojiPicker>(QStringLiteral("emoji_picker")));
    installAudioRecorders(engine.plugins().facility<AudioRecorders>(QStringLiteral("audio_recorder")));
#ifdef VELMORA_E2E_CLIENT
    // The suite's client may live on another day.
    static AppCore core(Preferences::openDefault(), *secrets, serverUrl(), e2eClock(), AppState::Options{},
                        CallMedia{peers.get(), callSoundPlayers(audio, assets)});
#else
    static AppCore core(*secrets, serverUrl(), CallMedia{peers.get(), callSoundPlayers(audio, assets)});
#endif

    auto &desktop = DesktopService::instance();
    desktop.translate = [](const QString &language, const QString &key, const QHash<QString, QString> &parameters) {
        l10n::Params params;
        for (auto it = parameters.begin(); it != parameters.end(); ++it)
            params.append({it.key(), it.value()});
        return l10n::trLang(language, key, params);
    };
    // Run only on the way out of the process: the state writes what is
    // pending and closes its connections.
    desktop.flushPending = []() -> QCoro::Task<> {
        DataUsage::instance().flush();
        co_await core.state().dispose();
    };
    desktop.stopMedia = []() -> QCoro::Task<> {
        if (peers)
            co_await peers->stopped();
    };
    runDetached(desktop.init(core.language(), shell), lcPlatform(), "desktop set-up");
    // A desktop session that ends, Ctrl+C or a closed terminal: the same quit, with its bounded flush.
    static TerminationSignals endSignals([](int) { runDetached(DesktopService::instance().quit(), lcPlatform(), "quit"); });

    auto *root = new RootView(core.state());
    desktop.openRoute = [root](const QString &path) { root->openRoute(path); };
    desktop.currentRoute = [root] { return root->router().currentPath(); };
    desktop.onFocus = [] { core.state().refreshUi(); };
    engine.view().setRoot(root);
    // Dialogs, sheets and snack bars cover the whole window, above the pages.
    QWidget *window = engine.view().window();
    new toolkit::SnackBarHost(window, core.state().clock());
    new toolkit::OverlayHost(window);
    core.start();
}
