#pragma once

#include "api/clock.h"
#include "api/message.h"
#include "state/accent_color.h"
#include "state/season.h"
#include "state/stored_account.h"
#include "state/swipe_action.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class ApiClient;
class DeviceSettings;
class E2EEService;
class LocalDb;
class Preferences;
class Realtime;
class SecureStorage;
class SendPace;
class TokenStore;

enum class ThemeMode { system, light, dark };

// The one central state of the application: the signed-in account, every
// collection the screens show, the services that reach the outside, and the
// operations that screens call. Screens read it and refresh on `changed`;
// they change it only through its operations.
//
// Operations live in one file per concern: construction, notification and
// lifecycle (app_state.cpp), start-up (app_state_startup.cpp), persistence in
// the local store (app_state_persistence.cpp), session start and end
// (app_state_session.cpp), preferences and season (app_state_preferences.cpp).
class AppState : public QObject {
    Q_OBJECT

public:
    // A save is written this long after the first change that needs one.
    static constexpr Clock::Duration saveDelay{2000};
    // After a secure storage that could not answer at start, the start is tried again.
    static constexpr Clock::Duration keyringRetryDelay{30000};
    static constexpr qint64 defaultMaxUploadBytes = 104857600;

    struct Options {
        // The local store's folder; empty for the application's data location.
        QString localFolder;
        // The system's preferred locales, most preferred first; none for the platform's.
        std::optional<QStringList> systemLocales;
    };

    AppState(ApiClient &api, Preferences &prefs, SecureStorage &secrets, Clock &clock, Options options);
    AppState(ApiClient &api, Preferences &prefs, SecureStorage &secrets);
    ~AppState() override;
    AppState(const AppState &) = delete;
    AppState &operator=(const AppState &) = delete;

    // --- Services.
    ApiClient &api() const { return _api; }
    Preferences &prefs() const { return _prefs; }
    DeviceSettings &device();
    E2EEService &e2ee();
    Realtime *realtime() const { return _realtime.get(); }
    LocalDb *db() const { return _db.get(); }

    // --- Start-up (see app_state_startup.cpp).
    // Restores a signed-in account from the token store, the local store and
    // the service. Handles service failures itself; nobody awaits it.
    QCoro::Task<> init();
    bool ready() const { return _ready; }
    bool offline() const { return _offline; }
    bool startedOffline() const { return _startedOffline; }
    bool keysReady() const { return _keysReady; }
    bool realtimeConnected() const { return _realtimeConnected; }

    // --- The account and its collections.
    const std::optional<Me> &me() const { return _account.me; }
    bool loggedIn() const { return _account.me.has_value() && !_clearing; }
    const std::map<qint64, Conversation> &conversations() const { return _account.conversations; }
    const std::map<qint64, UserInfo> &contacts() const { return _account.contacts; }
    const QList<ContactRequest> &incoming() const { return _account.incoming; }
    const QList<ContactRequest> &outgoing() const { return _account.outgoing; }
    QList<Message> messages(qint64 conversationId) const { return _messages.value(conversationId); }
    const IdSet &playedVoiceIds() const { return _account.playedVoiceIds; }
    const std::optional<PrivacyChoices> &privacy() const { return _account.privacy; }
    const QList<AssistantTurn> &assistantTurns() const { return _account.assistantTurns; }
    // A conversation's locally held messages, replaced whole; marks it for the next save.
    void setMessages(qint64 conversationId, QList<Message> messages);

    // --- Change notification and lifecycle.
    // Tells the screens of a change and, while signed in, schedules a save.
    void notifyListeners();
    void refreshUi() { Q_EMIT changed(); }
    void onResume();
    void onHide();
    void onPause();
    // Writes what is pending and stops the connections and timers; the
    // object is destroyed afterwards.
    QCoro::Task<> dispose();

    // --- Persistence (see app_state_persistence.cpp).
    QCoro::Task<> _flushLocal();
    // Waits for a flush under way, then writes what is still dirty.
    QCoro::Task<> flushNow();
    QCoro::Task<bool> _loadLocal();
    QCoro::Task<> _wipeLocal();
    void _markConv(qint64 conversationId);
    void _saveSoon();
    Json _metaJson() const;
    bool savePending() const { return _saveTimer.active(); }

    // --- Session (see app_state_session.cpp).
    QCoro::Task<> _startSession();
    // GET "/api/me" into the account.
    QCoro::Task<> refreshMe();
    void _startRealtime();
    QCoro::Task<> _clearSession();

    // --- Preferences and season (see app_state_preferences.cpp).
    const QString &locale() const { return _locale; }
    QCoro::Task<> setLocale(QString code);
    void followSystemLanguage();
    std::optional<QString> _systemLang() const;
    QStringList _systemLocales() const;
    ThemeMode themeMode() const { return _themeMode; }
    void setThemeMode(ThemeMode mode);
    AccentColor accent() const { return _accent; }
    void setAccent(AccentColor accent);
    std::optional<AccentColor> _storedAccent() const;
    bool christmas() const;
    bool seasonalDecor() const;
    void setSeasonalDecor(bool on);
    void _maybeEffect(qint64 conversationId, const QString &text);
    SwipeAction swipeLeft() const;
    SwipeAction swipeRight() const;
    void setSwipeAction(SwipeAction action, bool right);
    QCoro::Task<> _loadWallpaper();
    const std::optional<QByteArray> &wallpaperPhoto() const { return _wallpaperPhoto; }
    QString shownWallpaper();
    QCoro::Task<> setWallpaperPhoto(QByteArray bytes);
    QCoro::Task<> setWallpaper(QString name);
    QStringList frequentReactions();
    void _countReaction(const QString &emoji);
    QString footerText() const;
    void setFooter(const std::optional<QString> &text);
    qint64 maxUploadBytes() const;
    void setMaxUpload(std::optional<qint64> mebibytes);

    // --- App lock as read at start.
    bool appLock() const { return _appLock; }
    qint64 appLockDelay() const { return _appLockDelay; }
    bool appLocked() const { return _appLocked; }

Q_SIGNALS:
    // Anything the screens show may have changed.
    void changed();
    // A flush of the local store ended (written or not).
    void flushed();
    // A greeting in a conversation set off a seasonal effect.
    void seasonEffect(qint64 conversationId, SeasonEffect effect);

private:
    QCoro::Task<> _startFromToken(QString languageBefore);
    QCoro::Task<> _restoreKeys();
    void _forgetAccount();
    QHash<QString, qint64> _reactionUsage() const;
    void _setLocaleField(const QString &code);
    void _rememberFileKeys(const Message &message);

    ApiClient &_api;
    Preferences &_prefs;
    SecureStorage &_secrets;
    Clock &_clock;
    Options _options;
    std::unique_ptr<TokenStore> _tokens;
    std::unique_ptr<DeviceSettings> _device;
    std::unique_ptr<E2EEService> _e2ee;
    std::unique_ptr<Realtime> _realtime;
    std::shared_ptr<LocalDb> _db;
    std::unique_ptr<SendPace> _messagePace;
    std::unique_ptr<SendPace> _reactionPace;

    // Account and start-up state.
    StoredAccount _account;  // none of it while signed out
    QHash<qint64, QList<Message>> _messages;
    QHash<qint64, QByteArray> _fileKeys;
    bool _ready = false;
    bool _offline = false;
    bool _startedOffline = false;
    bool _clearing = false;
    bool _realtimeConnected = false;
    bool _keysReady = true;
    TimerHandle _retryStart;

    // Interface settings.
    QString _locale = QStringLiteral("fr");
    ThemeMode _themeMode = ThemeMode::system;
    AccentColor _accent = AccentColor::blue;
    bool _appLock = false;
    qint64 _appLockDelay = 0;
    bool _appLocked = false;
    std::optional<QByteArray> _wallpaperPhoto;

    // Persistence.
    QSet<qint64> _dirtyConvs;
    bool _metaDirty = false;
    bool _flushing = false;
    TimerHandle _saveTimer;
    TimerHandle _housekeeping;
};
