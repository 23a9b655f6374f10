/*
 * Wires the central state to the API client, the preferences and the application's lifecycle, and
 * takes it apart again. Hooks and signals lead into detached tasks, which `_tasks` tracks so that
 * dispose() can wait for them. Changes mark data dirty, and a delayed save or a flush on hiding
 * writes it. The owner awaits dispose() before destroying the object, because tasks and timers
 * resume on it.
 */
#include "state/app_state.h"

#include "api/api_client.h"
#include "api/detached.h"
#include "api/off_loop.h"
#include "api/realtime.h"
#include "api/send_pace.h"
#include "calls/call_service.h"
#include "crypto/e2ee_service.h"
#include "l10n/languages.h"
#include "platform/token_store.h"
#include "state/app_state_logging.h"
#include "state/device_settings.h"
#include "state/opening_queue.h"
#include "storage/local_db.h"
#include "storage/preferences.h"
#include "api/json.h"

#include <QGuiApplication>
#include <QThreadPool>

Q_LOGGING_CATEGORY(lcState, "velmora.state")

AppState::AppState(ApiClient &api, Preferences &prefs, SecureStorage &secrets)
    : AppState(api, prefs, secrets, Clock::system(), Options{}) {}

AppState::AppState(ApiClient &api, Preferences &prefs, SecureStorage &secrets, Clock &clock, Options options)
    : _api(api), _prefs(prefs), _secrets(secrets), _clock(clock), _options(std::move(options)),
      _tokens(std::make_unique<TokenStore>(secrets, prefs)),
      _messagePace(std::make_unique<SendPace>(std::chrono::seconds(180), clock)),
      _reactionPace(std::make_unique<SendPace>(std::chrono::seconds(30), clock)),
      _openings(std::make_unique<OpeningQueue>(
          *QThreadPool::globalInstance(), clock, _options.loopSlice,
          [this](const Opening &opening, OpeningOutcome outcome) { _landOpened(opening, std::move(outcome)); },
          [this] { _tellOpened(); })) {
    // Asks for the account again only while no known restriction is in force, so repeated refusals
    // do not each cause a fetch.
    _api.onRestricted = [this] {
        if (_account.me && !_account.me->restriction(_clock.now()))
            detach(refreshMe(), "refreshMe: ");
    };
    connect(this, &AppState::deliveredDue, this, &AppState::_scheduleDelivered);
    // While nobody is signed in there is no session to end, so the hook does nothing.
    _api.onUnauthorized = [this] {
        if (_account.me)
            detach(_clearSession(), "session: ");
    };

    _setLocaleField(l10n::startLanguage(_prefs.getString(QStringLiteral("locale")), _systemLocales()));
    // A missing or unknown value leaves the theme at the system's.
    const std::optional<QString> theme = _prefs.getString(QStringLiteral("theme"));
    if (theme == QLatin1String("light"))
        _themeMode = ThemeMode::light;
    else if (theme == QLatin1String("dark"))
        _themeMode = ThemeMode::dark;
    // A stored choice beats the season; the seasonal default is not written back, so it can change
    // at a later start.
    _accent = _storedAccent().value_or(christmas() ? AccentColor::pine : AccentColor::blue);
    _appLock = _prefs.getBool(QStringLiteral("app_lock")).value_or(false);
    _appLockDelay = _prefs.getInt(QStringLiteral("app_lock_delay")).value_or(0);
    // With the lock on, a start is locked whatever the delay: a delay of 60 does not spare the
    // first unlock.
    _appLocked = _appLock;
    // The state listens to its own signals, so a sealed message that opens late raises its notice
    // by the same path as a plain one.
    connect(this, &AppState::incomingMessage, this, &AppState::_notifyIncoming);
    connect(this, &AppState::reactionEvent, this, &AppState::_notifyReaction);

    // Only a GUI application tells of its state (tests run a core one).
    if (const auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(gui, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            switch (state) {
            case Qt::ApplicationActive:
                onResume();
                break;
            case Qt::ApplicationHidden:
                onHide();
                break;
            case Qt::ApplicationSuspended:
                onPause();
                break;
            case Qt::ApplicationInactive:
                break;
            }
        });
    }
}

AppState::~AppState() {
    // The client is only borrowed and can outlive the state; its hooks capture `this` and must not
    // be called afterwards.
    _api.onRestricted = nullptr;
    _api.onUnauthorized = nullptr;
    // The account's records are freed off the loop, which goes on with the quit.
    destroyOffLoop(std::move(_account), std::move(_messages));
}

DeviceSettings &AppState::device() {
    if (!_device)
        _device = std::make_unique<DeviceSettings>(_prefs, [this] { notifyListeners(); }, _clock);
    return *_device;
}

// Created on first use. Both callbacks read `_db` when they are called, since the store may open
// or close after the service is made, and their local shared pointer keeps it alive across the
// await. With no store open, loading yields a default Json and persisting does nothing.
E2EEService &AppState::e2ee() {
    if (!_e2ee) {
        auto load = [this]() -> QCoro::Task<Json> {
            const std::shared_ptr<LocalDb> db = _db;
            if (!db)
                co_return Json();
            co_return (co_await db->readJson(QStringLiteral("e2ee"))).value_or(Json());
        };
        auto persist = [this](Json state) -> QCoro::Task<> {
            const std::shared_ptr<LocalDb> db = _db;
            if (db)
                co_await db->writeJson(QStringLiteral("e2ee"), state);
        };
        _e2ee = std::make_unique<E2EEService>(_api, std::move(load), std::move(persist), _clock);
        _e2ee->onReopen = [this] { _reopenPending(); };
        _e2ee->onChange = [this] { notifyListeners(); };
    }
    return *_e2ee;
}

void AppState::setMessages(qint64 conversationId, QList<Message> messages) {
    _messages.insert(conversationId, std::move(messages));
    _markConv(conversationId);
}

// Changes close together share one save: with the 2000 ms delay, changes at 0 and 500 ms are both
// written at about 2000 ms. Use refreshUi() when nothing needs storing.
void AppState::notifyListeners() {
    if (_account.me) {
        _metaDirty = true;
        _saveSoon();
    }
    Q_EMIT changed();
}

void AppState::onResume() {
    // The lock comes first, so that an absence beyond the delay is judged before the rest of the
    // resume work.
    _lockAppIfAway();
    if (_realtime)
        _realtime->wake();
    if (_calls) {
        _calls->onAppResumed();
        if (_account.me)
            detach(_calls->onRealtimeReady(), "call: resume: ");
    }
    checkForUpdate();
    detach(_loadFooter(), "about: ");
    if (_account.me) {
        _scheduleStorage();
        _refreshWebPush();
        _scheduleAutoFill();
    }
}

void AppState::onHide() {
    // Nobody waits for this flush; dispose() is what guarantees that it ends.
    detach(_flushLocal(), "flush: ");
    _leftApp();
}

// Hiding and suspending can follow each other, so onHide() must bear running twice in a row.
void AppState::onPause() { onHide(); }

void AppState::detach(QCoro::Task<> task, const char *prefix) { _tasks.run(std::move(task), lcState(), prefix); }

QCoro::Task<> AppState::dispose() {
    // Without this, a resume during the awaits below could start new work and arm timers again.
    if (const auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        disconnect(gui, nullptr, this, nullptr);
    _detachCalls();
    // No new session task starts from the client.
    _api.onRestricted = nullptr;
    _api.onUnauthorized = nullptr;
    _retryStart.cancel();
    _housekeeping.cancel();
    // Closed before the first await, so that no realtime event starts a task while the others are
    // settling.
    if (_realtime) {
        _realtime->close();
        _realtime.reset();
    }
    _typingTimer.cancel();
    _clearDelivered();
    // The tasks that nobody awaits resume on the state: they end before it goes.
    co_await _tasks.settle();
    // Flushes after the tasks have settled, so that their last changes are written too.
    co_await flushNow();
    // Nothing starts once the state is written.
    _saveTimer.cancel();
    // Cancelled a second time because tasks that ran during the awaits may have armed these timers
    // again.
    _typingTimer.cancel();
    _clearDelivered();
    // Catches tasks detached while the flush was running.
    co_await _tasks.settle();
    // The key store's writes still running end before the service goes.
    if (_e2ee)
        co_await _e2ee->settle();
}
