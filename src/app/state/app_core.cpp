/*
 * Builds the long-lived services in dependency order: the preferences, the counted REST client,
 * the download client with its update service, the state that borrows them, and the call
 * controller on top of the state. The members are destroyed in the reverse order, so each borrower
 * goes before what it refers to. The constructor only wires; start() clears leftover media files
 * and launches the state's init.
 */
#include "state/app_core.h"

#include "api/api_client.h"
#include "api/detached.h"
#include "api/network_http_client.h"
#include "calls/call_service.h"
#include "l10n/languages.h"
#include "platform/update_service.h"
#include "platform/video_sources.h"
#include "platform/voice_files.h"
#include "state/app_state_logging.h"
#include "state/data_usage.h"
#include "storage/preferences.h"

#include <QGuiApplication>
#include <QLocale>
#include <QStandardPaths>

AppCore::AppCore(SecureStorage &secrets, const QString &baseUrl, CallMedia media)
    : AppCore(Preferences::openDefault(), secrets, baseUrl, Clock::system(), AppState::Options{},
              std::move(media)) {}

AppCore::AppCore(std::unique_ptr<Preferences> prefs, SecureStorage &secrets, const QString &baseUrl, Clock &clock,
                 AppState::Options options, CallMedia media)
    : _prefs(std::move(prefs)) {
    // Needed before the state exists; the state later works out its own locale from the same
    // preference with the same function.
    _language = l10n::startLanguage(_prefs->getString(QStringLiteral("locale")),
                                    options.systemLocales.value_or(QLocale::system().uiLanguages()));
    DataUsage::instance().attach(*_prefs);
    // Only a GUI application tells of its state (tests run a core one).
    if (const auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(gui, &QGuiApplication::applicationStateChanged, this, [](Qt::ApplicationState state) {
            if (state == Qt::ApplicationHidden)
                DataUsage::instance().flush();
        });
    }
    // This client is handed the usage counter, while the download client below gets none.
    _api = std::make_unique<ApiClient>(baseUrl, DataUsage::instance());
    _downloads = std::make_unique<NetworkHttpClient>();
    _updates = std::make_unique<UpdateService>(
        *_downloads, QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
    // A service given in the options wins. This must come before the options are moved into the
    // state.
    if (!options.updates)
        options.updates = _updates.get();
    _state = std::make_unique<AppState>(*_api, *_prefs, secrets, clock, std::move(options));
    if (media.engine)
        _calls = mountCalls(*_state, std::move(media));
}

// Decrypted videos and voice recordings of an earlier run (one that crashed) go at start, and
// this run's at the end. The process's counters outlive the preferences.
AppCore::~AppCore() {
    // The destructor body runs before the members go, so the preferences still exist here.
    DataUsage::instance().detach(*_prefs);
    cleanVideoSources();
    cleanVoiceFiles();
}

void AppCore::start() {
    cleanVideoSources();
    cleanVoiceFiles();
    _state->detach(_state->init(), "init: ");
}
