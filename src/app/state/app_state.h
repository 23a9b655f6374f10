#pragma once

#include "api/clock.h"
#include "api/detached.h"
#include "api/message.h"
#include "api/message_receipt.h"
#include "api/my_storage.h"
#include "api/sign_ins.h"
#include "crypto/e2ee_records.h"
#include "platform/outgoing_file.h"
#include "platform/update_service.h"
#include "state/accent_color.h"
#include "state/avatar_memo.h"
#include "state/cache_plan.h"
#include "state/saved_conversations.h"
#include "state/season.h"
#include "state/send_turns.h"
#include "state/stored_account.h"
#include "state/swipe_action.h"

#include <QByteArray>
#include <QDateTime>
#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class ApiClient;
struct CallInfo;
class CallPlatform;
class CallService;
class DesktopService;
class ByteLoad;
class DeviceSettings;
class PlainSource;
class RawDownload;
class E2EEService;
class ExternalActivity;
class LocalDb;
struct LocalUsage;
class OutgoingFile;
class OpeningQueue;
struct Opening;
struct OpeningOutcome;
class Preferences;
class Realtime;
class SecureStorage;
class SendPace;
class TokenStore;
class UpdateService;

enum class ThemeMode { system, light, dark };

// The steps a new account walks through, in order; their names are the
// enumerators' names.
enum class OnboardingStep { terms, email, profile, keys, code, passkey, totp, permissions };
QString onboardingStepName(OnboardingStep step);

// The one central state of the application: the signed-in account, every
// collection the screens show, the services that reach the outside, and the
// operations that screens call. Screens read it and refresh on `changed`;
// they change it only through its operations.
//
// Operations live in one file per concern: construction, notification and
// lifecycle (app_state.cpp), start-up (app_state_startup.cpp), persistence in
// the local store (app_state_persistence.cpp), session start and end
// (app_state_session.cpp), full sync and merging (app_state_sync.cpp, over the
// rules of message_merge.h), realtime events (app_state_dispatch.cpp), the
// encryption glue (app_state_e2ee.cpp), preferences and season
// (app_state_preferences.cpp), signing in and up (app_state_signin.cpp), the
// signed-in account (app_state_account.cpp), onboarding
// (app_state_onboarding.cpp), other people (app_state_contacts.cpp) and
// groups (app_state_groups.cpp).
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
        // The platform services; none for the process's own.
        DesktopService *desktop = nullptr;
        ExternalActivity *externalActivity = nullptr;
        UpdateService *updates = nullptr;
        // The desktop's mirror of the call; none for the process's own.
        CallPlatform *callPlatform = nullptr;
        // How long one long piece of work (a sync page, a scan of every
        // message) holds the event loop before input and painting go first.
        Clock::Duration loopSlice{4};
        // The rounds of the verifier that a new secret code gets; none for
        // the standard count. A verifier carries its own count, so every
        // device checks a code against it whatever count made it.
        std::optional<int> lockCodeRounds;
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
    // Const, so that a loop over it reads the shared list instead of copying it whole.
    const QList<Message> messages(qint64 conversationId) const { return _messages.value(conversationId); }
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
    // Writes what is pending, stops the connections and timers and waits for
    // the tasks that nobody awaits; the object is destroyed afterwards.
    QCoro::Task<> dispose();
    // Runs a task of the state that nobody awaits: failures are logged with
    // the prefix, and `dispose` waits for its end.
    void detach(QCoro::Task<> task, const char *prefix);
    // Tasks started with `detach` that have not ended.
    int detachedRunning() const { return _tasks.running(); }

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
    // Housekeeping of a running session: expiry, restriction changes.
    static constexpr Clock::Duration housekeepingInterval{15000};
    // After a sign-in: the answer with "token" and "user".
    QCoro::Task<> _afterAuth(Json answer);
    QCoro::Task<> _startSession();
    // GET "/api/me" into the account.
    QCoro::Task<> refreshMe();
    void _startRealtime();
    // The only way a session ends; a second end during one is dropped.
    QCoro::Task<> _clearSession();
    // The account's restriction while one is in force.
    std::optional<Restriction> restriction() const;
    bool clearing() const { return _clearing; }

    // --- Full sync and merging (see app_state_sync.cpp).
    QCoro::Task<> sync();
    bool syncing() const { return _syncing; }
    qint64 cursor() const { return _account.cursor; }
    void _upsertMessage(Message message, bool notify = false);
    void _upsertConversation(Conversation conversation);
    void _setRequests(const Json &requests);
    void _forgetConversations(const IdSet &ids);
    void _dropHidden(const IdSet &ids);
    void _onPurged(const IdSet &ids);
    // Pins the local copies of the purged files in the store.
    void _pinPurged();
    void _purgeExpired();
    QCoro::Task<> _repairEmptyMessages();
    QCoro::Task<Conversation> _reloadConversation(qint64 conversationId);
    const IdSet &blocked() const { return _account.blocked; }
    const IdSet &blockedBy() const { return _account.blockedBy; }
    const IdSet &archivedIds() const { return _account.archivedIds; }
    const IdSet &favoriteIds() const { return _account.favoriteIds; }
    const IdSet &starredIds() const { return _account.starredIds; }
    const IdSet &keptIds() const { return _account.keptIds; }
    const IdSet &purgedFileIds() const { return _account.purgedFileIds; }
    const IdSet &lockedIds() const { return _account.lockedIds; }
    const std::map<qint64, QDateTime> &mutedUntil() const { return _account.mutedUntil; }
    std::optional<QByteArray> fileKey(qint64 fileId) const;

    // --- Realtime events (see app_state_dispatch.cpp).
    void _onEvent(const QString &type, const Json &data);
    void _expireTyping();
    // Users typing in a conversation, and those of them recording.
    QList<qint64> typingIn(qint64 conversationId) const;
    QSet<qint64> recordingIn(qint64 conversationId) const { return _recording.value(conversationId); }
    std::optional<QString> _knownName(qint64 userId) const;
    bool assistantOnline() const;
    // Installed by the root view: a user blocked or unblocked the account (name, blocked).
    std::function<void(const QString &, bool)> onBlockStatus;

    // --- End-to-end encryption glue (see app_state_e2ee.cpp).
    void _scheduleOpen(const Message &message, bool notify = false);
    void _reopenPending();
    QCoro::Task<> refreshE2EE();
    QCoro::Task<bool> recoverE2EE(QString recoveryKey);
    QCoro::Task<QString> activateE2EE(bool reset = false, std::optional<QString> resetChallenge = {},
                                      std::optional<QString> resetCode = {});
    QCoro::Task<> approveDevice(E2EEDevice device, QString code);
    QCoro::Task<> revokeDevice(E2EEDevice device);
    bool needsE2EESetup() const;
    bool recoveryKeyUnconfirmed() const;
    QCoro::Task<> setRecoveryKeyUnconfirmed(bool on);
    // Openings of sealed messages under way, by message id and payload version.
    const QSet<QString> &opening() const { return _opening; }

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

    // --- Conversation store (see app_state_conversations.cpp).
    // The conversation list's filter, in the list's order of chips.
    enum class ChatFilter { all, unread, favorites, groups };
    // Written by the conversation list.
    ChatFilter chatFilter = ChatFilter::all;
    QString chatSearch;
    // Installed by the root view: whether the user looks at the window
    // (visible, not minimised, focused); without it, always.
    std::function<bool()> userIsLooking;
    std::optional<Message> lastMessage(qint64 conversationId) const;
    QDateTime lastActivity(const Conversation &conversation) const;
    QList<Conversation> sortedConversations() const;
    bool neverWritten(const Conversation &conversation) const;
    QList<Conversation> favoriteChats() const;
    int unreadCount(qint64 conversationId) const;
    int totalUnread() const;
    bool isMuted(qint64 conversationId) const;
    bool isArchived(qint64 conversationId) const;
    bool isFavorite(qint64 conversationId) const;
    bool isStarred(qint64 messageId) const;
    QCoro::Task<> markRead(qint64 conversationId);
    void _scheduleDelivered(qint64 conversationId);
    void _armDelivered();
    void _acknowledgeDelivered(qint64 conversationId);
    void _clearDelivered();
    void sendTyping(qint64 conversationId, bool recording = false);
    std::optional<QString> typingKey(qint64 conversationId) const;
    QStringList typingNames(qint64 conversationId) const;
    bool canWriteIn(const Conversation &conversation) const;
    QString memberName(qint64 conversationId, std::optional<qint64> userId) const;
    // The caller's name for a one-to-one call, the conversation's title for a group call.
    QString callTitle(const CallInfo &call) const;
    QString badgeOf(qint64 userId) const;
    std::optional<Conversation> directWith(qint64 userId) const;
    QList<Message> starredMessages(std::optional<qint64> conversationId = std::nullopt) const;
    std::optional<Message> findMessage(qint64 conversationId, qint64 messageId) const;
    void openMessage(qint64 conversationId, qint64 messageId);
    std::optional<qint64> takeMessageJump(qint64 conversationId);
    void openChatSearch(qint64 conversationId);
    bool takeChatSearch(qint64 conversationId);
    // None while the list is not in selection mode.
    const std::optional<IdSet> &selectedChats() const { return _selectedChats; }
    void selectChats(std::optional<IdSet> ids);
    void markVoicePlayed(qint64 messageId);

    // --- Sending and retry (see app_state_sending.cpp).
    QCoro::Task<> sendText(qint64 conversationId, QString text, std::optional<qint64> replyToId = std::nullopt);
    QCoro::Task<> retry(Message message);
    bool canRetry(const Message &message) const;
    void discardFailed(const Message &message);
    Message _addPending(qint64 conversationId, const QString &kind, const QString &text,
                        std::optional<qint64> replyToId = std::nullopt);
    QString _newClientId() const;
    QCoro::Task<> _postMessage(qint64 conversationId, Message pending, Json body);
    QCoro::Task<Json> _sendBody(qint64 conversationId, Json body);
    // Runs an operation that needs the conversation's current key: a new
    // epoch when none is usable, and at most three attempts in all when the
    // service asks for a rotation or reports a conflict.
    using EpochOperation = std::function<QCoro::Task<Json>(Conversation)>;
    QCoro::Task<Json> _withEpoch(qint64 conversationId, EpochOperation operation);
    QCoro::Task<> _checkCanSend(qint64 conversationId);
    // Marks the send failed; false when the service's copy already took the
    // pending message's place (the message is sent).
    bool _sendFailed(const Message &message, std::exception_ptr error);
    void _sendWaits(const Message &message, bool waiting);

    // --- Message and conversation operations (see app_state_message_ops.cpp).
    QCoro::Task<> editMessage(Message message, QString text);
    QCoro::Task<> deleteMessage(Message message);
    QCoro::Task<> hideMessage(Message message);
    QCoro::Task<> toggleReaction(Message message, QString emoji);
    QCoro::Task<> setStarred(qint64 messageId, bool starred);
    QCoro::Task<> forward(Message message, qint64 targetConversationId);
    QCoro::Task<> clearConversation(qint64 conversationId, bool keep = false);
    QCoro::Task<> setArchived(qint64 conversationId, bool archived);
    QCoro::Task<> setFavorite(qint64 conversationId, bool favorite);
    QCoro::Task<> setMute(qint64 conversationId, qint64 seconds);
    QCoro::Task<> setEphemeral(qint64 conversationId, qint64 seconds);
    QCoro::Task<QList<MessageReceipt>> messageReceipts(qint64 messageId);
    QCoro::Task<qint64> openDirect(qint64 userId);

    // --- Chat locks and app lock (see app_state_locks.cpp).
    bool isLocked(qint64 conversationId) const;
    // Locked while the locked chats are closed.
    bool isSealed(qint64 conversationId) const;
    bool locksOpen() const { return _locksOpen; }
    void openLocks();
    void closeLocks();
    // Applies the service's locks record ({"conversation_ids", "verifier"}); null empties it.
    void _setLocks(const Json &record);
    QCoro::Task<> setLocked(qint64 conversationId, bool locked);
    QCoro::Task<> setLockCode(QString code);
    // Runs the slow comparison on a worker thread; false while no code is set or a wait runs.
    QCoro::Task<bool> checkLockCode(QString code);
    Clock::Duration lockCodeWait() const;
    bool hasLockCode() const { return _account.lockVerifier.has_value(); }
    // The app lock is on or some chats are locked: with no code known, only
    // the account password lets the user in.
    bool locksAnything() const { return _appLock || !_account.lockedIds.empty(); }
    // Checks the account password with the service by a sign-in whose session is
    // ended at once; false for a wrong password and whenever the service cannot say.
    QCoro::Task<bool> checkPassword(QString password);
    bool needsSecretCode() const;
    QCoro::Task<> _requireSecretCode();
    // --- Account, sign-in and sign-up (see app_state_account.cpp and app_state_signin.cpp).
    // The sign-in operations identify this device with these two body fields.
    static Json deviceFields();
    QCoro::Task<> login(QString email, QString password, QString emailCode, std::optional<QString> totpCode = {});
    QCoro::Task<> loginWithRecoveryKey(QString email, QString password, QString recoveryKey);
    QCoro::Task<PasskeySignIn> loginWithPasskey();
    QCoro::Task<bool> signupOpen();
    QCoro::Task<Json> signupStart(QString email);
    QCoro::Task<> signupVerify(QString email, QString code);
    QCoro::Task<> signupFinish(QString email, QString code, QString username, QString displayName, QString password,
                               QString phone);
    // Sign-up by invitation ("register" is a keyword).
    QCoro::Task<> register_(QString inviteCode, QString username, QString displayName, QString password,
                            QString phone);
    bool needsTerms() const;
    QCoro::Task<> acceptTerms();
    QCoro::Task<Json> legalText(QString name);
    QCoro::Task<Json> forgotPassword(QString email);
    QCoro::Task<Json> resetPassword(QString token, QString password, bool removePasskeys = false);
    QCoro::Task<Json> changePassword(QString currentPassword, QString newPassword);
    QCoro::Task<Json> emailChangeStart(QString password, QString newEmail, QString totpCode);
    QCoro::Task<> emailChangeVerify(QString newEmail, QString code);
    QCoro::Task<Json> totpSetup();
    QCoro::Task<> totpEnable(QString code);
    QCoro::Task<> totpDisable(QString password, QString code);
    QCoro::Task<> totpDisableWithRecoveryKey(QString password, QString recoveryKey);
    QCoro::Task<QList<PasskeyInfo>> addPasskey(QString password, QString name,
                                               std::optional<QString> totpCode = std::nullopt);
    QCoro::Task<QList<PasskeyInfo>> listPasskeys();
    QCoro::Task<> loadPasskeyCount();
    QCoro::Task<QList<PasskeyInfo>> renamePasskey(qint64 passkeyId, QString name);
    QCoro::Task<QList<PasskeyInfo>> removePasskey(qint64 passkeyId);
    QCoro::Task<QList<SessionInfo>> listSessions();
    QCoro::Task<Json> revokeSession(qint64 sessionId);
    QCoro::Task<qint64> revokeOtherSessions();
    // The profile fields to change; the others stay as they are.
    struct ProfileChanges {
        std::optional<QString> displayName;
        std::optional<QString> status;
        std::optional<QString> handsfreePhone;
        std::optional<bool> handsfreeHidden;
        std::optional<bool> hideBadge;
    };
    QCoro::Task<> updateProfile(ProfileChanges changes);
    QCoro::Task<> uploadAvatar(OutgoingFile file);
    QCoro::Task<> deleteAvatar();
    QCoro::Task<> setPrivacy(Json choices);
    QCoro::Task<> exportMyData();
    QCoro::Task<std::optional<QDateTime>> deleteAccount(QString password);
    QCoro::Task<> logout();
    bool passkeysOffered() const { return _passkeysOffered; }
    bool signupInvites() const { return _signupInvites; }
    qint64 signupTerms() const { return _signupTerms; }
    bool callRelayForced() const { return _callRelayForced; }
    // (account id, number of passkeys) of the last passkey listing.
    const std::optional<std::pair<std::optional<qint64>, qint64>> &passkeyCount() const { return _passkeyCount; }

    // --- Contacts, requests, invitations, blocks and avatars (see app_state_contacts.cpp).
    // The owner of a contact link as the service describes them.
    struct ContactLinkInfo {
        bool contact = false;  // already a contact
        QString name;
        bool self = false;  // the user's own link
        std::optional<qint64> userId;
    };
    struct AddByEmailResult {
        QString result;  // "request", "accepted", "invitation" or another kind
        bool emailSent = false;
        std::optional<Invitation> invitation;
    };
    struct InvitationResent {
        Invitation invitation;
        bool emailSent = false;
    };
    bool isBlocked(qint64 userId) const { return _account.blocked.contains(userId); }
    bool blockedMe(qint64 userId) const { return _account.blockedBy.contains(userId); }
    QList<UserInfo> sortedContacts() const;
    QList<UserInfo> frequentContacts() const;
    QCoro::Task<UserInfo> loadUser(qint64 userId);
    QCoro::Task<QList<UserInfo>> listBlocked();
    QCoro::Task<> blockUser(qint64 userId);
    QCoro::Task<> unblockUser(qint64 userId);
    QCoro::Task<> removeContact(qint64 userId);
    QCoro::Task<> requestContact(qint64 userId);
    QCoro::Task<> acceptRequest(ContactRequest request);
    QCoro::Task<> declineRequest(ContactRequest request);
    QCoro::Task<> cancelRequest(ContactRequest request);
    QCoro::Task<> resendRequest(ContactRequest request);
    QCoro::Task<> archiveRequest(ContactRequest request, bool archived);
    QCoro::Task<AddByEmailResult> addByEmail(QString email);
    QCoro::Task<QList<Invitation>> listInvitations();
    QCoro::Task<InvitationResent> resendInvitation(qint64 invitationId);
    QCoro::Task<> revokeInvitation(qint64 invitationId);
    QCoro::Task<> archiveInvitation(qint64 invitationId, bool archived);
    // Codes and tokens come from pasted or opened links: one that cannot be a
    // single path segment fails with "invalid_link" and is never sent.
    QCoro::Task<Json> checkInvitation(QString code);
    QCoro::Task<std::optional<QString>> contactLink(bool create);
    QCoro::Task<ContactLinkInfo> readContactLink(QString token);
    QCoro::Task<> useContactLink(QString token);
    qint64 avatarVersionOf(qint64 userId) const;
    QCoro::Task<QByteArray> avatarBytes(qint64 userId, qint64 version);
    QCoro::Task<QByteArray> groupAvatarBytes(qint64 conversationId, qint64 version);
    QCoro::Task<> _contactRequested(Json answer);

    // --- Groups and group photos (see app_state_groups.cpp).
    static constexpr qint64 maxGroupPhotoBytes = 5242880;
    QCoro::Task<qint64> createGroup(QString title, QList<qint64> memberIds, QString description,
                                    std::optional<OutgoingFile> photo);
    QCoro::Task<> updateGroup(qint64 conversationId, QString title, QString description);
    QCoro::Task<> setGroupPhoto(qint64 conversationId, OutgoingFile photo);
    QCoro::Task<> deleteGroupPhoto(qint64 conversationId);
    QCoro::Task<> addMembers(qint64 conversationId, QList<qint64> userIds);
    QCoro::Task<> removeMember(qint64 conversationId, qint64 userId);
    QCoro::Task<> setMemberRole(qint64 conversationId, qint64 userId, QString role);
    QCoro::Task<> transferOwnership(qint64 conversationId, qint64 userId);

    // --- Onboarding (see app_state_onboarding.cpp).
    bool needsOnboarding() const;
    QList<OnboardingStep> onboardingStepsFor(bool invited) const;
    QList<OnboardingStep> onboardingSteps() const;
    std::optional<OnboardingStep> onboardingStep() const;
    QCoro::Task<> nextOnboardingStep(OnboardingStep step);
    QCoro::Task<> prepareOnboarding(bool first = false);
    QCoro::Task<> _startOnboarding(Json answer, QString password, bool invited);
    QCoro::Task<> _endOnboarding();
    // The sign-up password is wiped and dropped once no step needs it: after
    // the keys step (or the passkey step when there is one), at the end of the
    // onboarding and at sign-out.
    void _forgetOnboardingPassword();
    void _recoveryKeyConfirmed();
    // The password typed at sign-up, held until onboarding ends.
    const std::optional<QString> &onboardingPassword() const { return _onboardingPassword; }

    bool appLock() const { return _appLock; }
    qint64 appLockDelay() const { return _appLockDelay; }
    bool appLocked() const { return _appLocked; }
    QCoro::Task<> setAppLock(bool on);
    QCoro::Task<> setAppLockDelay(qint64 seconds);
    void unlockApp();
    void _leftApp();
    void _lockAppIfAway();
    // Installed by the idle watch: activity that does not pass the window's
    // pointer and key events (typing, files dropped).
    std::function<void()> onActivity;
    // The state's time, for the lock screens' waits and the idle watch.
    Clock &clock() const { return _clock; }

    // --- Notifications raised by the state (see app_state_notifications.cpp).
    static constexpr Clock::Duration notifyDelay{600};
    void _notifyIncoming(const Message &message);
    void _notifyReaction(const Json &data);
    bool notifOff() const;
    bool notifPrivate() const;
    QCoro::Task<> setNotifOff(bool on);
    QCoro::Task<> setNotifPrivate(bool on);
    // The notification settings changed: they go to the service 600 ms after the last change.
    void notifyChanged();
    QCoro::Task<> tellNotify();
    void _refreshWebPush();
    // The decline button of an incoming-call notification: the call here
    // hangs up, else the service is told.
    QCoro::Task<> endCallFromSystem(QString callId);
    // The call controller that the application core owns, or none where this
    // machine cannot place calls. Attached once, by the application core; it
    // must outlive this state's `dispose`, which disposes it.
    void attachCalls(CallService &calls);
    CallService *calls() const { return _calls; }
    // A call rings, is placed or runs.
    bool callInProgress() const;
    // The push service's call hook: wakes the realtime channel and brings the
    // call in line with the service. No push reaches this platform.
    void onCallPush();
    // Mirrors every change of the call controller to the desktop. (A call
    // goes on in the background here: nothing is suspended.)
    void _syncCallPlatform();

    // --- Assistant (see app_state_assistant.cpp).
    bool assistantAvailable() const;
    bool assistantAllowed() const;
    bool assistantBusy() const { return _assistantBusy; }
    QCoro::Task<> refreshAssistant(Clock::Duration atMost = Clock::Duration::zero());
    void _setAssistantOnline(bool online);
    QCoro::Task<> askAssistant(QString question);
    void addAssistantTurn(AssistantTurn turn);
    QCoro::Task<> allowAssistant(bool allowed);
    QCoro::Task<> rateAssistant(int turnIndex, QString value);
    void clearAssistant();
    std::optional<QString> assistantDraft;
    std::optional<QString> takeAssistantDraft();
    bool assistantTip() const;
    void endAssistantTip();

    // --- Storage figures, update check, service information and reports
    // (see app_state_reports.cpp).
    static constexpr Clock::Duration storageDelay{2000};
    static constexpr Clock::Duration updateInterval{3600000};
    QCoro::Task<MyStorage> myStorage();
    MyStorage _keepStorage(const Json &answer);
    QCoro::Task<MyStorage> setAutoClean(std::optional<qint64> days, std::optional<QStringList> kinds,
                                        std::optional<bool> on);
    QCoro::Task<QList<StoredFile>> myFiles(QString kind, qint64 offset, QString sort);
    QCoro::Task<> deleteMyFiles(QList<qint64> ids);
    // A conversation's share of the device's storage.
    struct ChatStorage {
        qint64 conversationId = 0;
        // Attachments with bytes in the media cache, and those bytes with their posters'.
        qint64 count = 0;
        qint64 files = 0;
        // The conversation's entry in the local store.
        qint64 messages = 0;
        bool operator==(const ChatStorage &) const = default;
    };
    // Largest first; conversations that take nothing are left out.
    QList<ChatStorage> storageByChat() const;
    std::optional<qint64> storagePct() const;
    void _scheduleStorage();
    const std::optional<AppUpdate> &update() const { return _update; }
    // The update service; none where the program cannot fetch updates.
    UpdateService *updates() const { return _options.updates; }
    void checkForUpdate();
    QCoro::Task<> _loadFooter();
    QCoro::Task<> _reportClient();
    QCoro::Task<> sendReport(Json report);
    QCoro::Task<QString> contactTeam(QString subject, QString message);

    // --- Files: sending, downloads and decryption (see app_state_files.cpp, app_state_media.cpp).
    // The upload progress of one outgoing message.
    struct SendProgress {
        double fraction = 0;
        bool compressing = false;
    };
    // Above this, files are streamed and never held whole.
    static constexpr qint64 inMemoryLimit = 16777216;
    // Larger documents are never kept in the media cache.
    static constexpr qint64 largestCachedDocument = 52428800;
    static QString mimeFor(const QString &fileName);
    static bool isStillImage(const QString &mime);
    // "photo", "video", "audio" or "document".
    static QString mediaKindOf(const AttachmentRef &attachment);
    qint64 uploadLimit(const QString &fileName) const;
    QCoro::Task<> sendFiles(qint64 conversationId, QList<OutgoingFile> files, QString caption = {},
                            std::optional<QStringList> captions = std::nullopt, bool hdVideo = false);
    QCoro::Task<> sendVoice(qint64 conversationId, QByteArray bytes, QString mime, QString name, qint64 durationMs,
                            std::optional<qint64> replyToId = std::nullopt, QList<int> wave = {});
    std::optional<SendProgress> sendProgress(const Message &message) const;
    QCoro::Task<Json> _uploadEncrypted(qint64 conversationId, QString name, QString mime, QByteArray bytes,
                                       qint64 durationMs = 0, bool thumbnail = false);
    using UploadProgress = std::function<void(double)>;
    QCoro::Task<Json> _uploadSource(qint64 conversationId, QString name, QString mime,
                                    std::shared_ptr<SendSource> source, qint64 durationMs = 0,
                                    UploadProgress onProgress = {}, bool thumbnail = false);
    void _setSendProgress(const QString &clientId, std::optional<double> fraction, bool compressing = false);
    // Whole plaintexts, memoised per attachment id.
    QCoro::Task<QByteArray> attachmentBytes(qint64 attachmentId, bool keep = false);
    QCoro::Task<QByteArray> documentBytes(AttachmentRef attachment);
    QCoro::Task<QByteArray> audioBytes(AttachmentRef attachment);
    // Bounded by the sealed length of plainSize and checked against it.
    QCoro::Task<QByteArray> _download(qint64 attachmentId, std::optional<qint64> plainSize);
    QCoro::Task<std::optional<QByteArray>> _cachedBytes(AttachmentRef attachment);
    ByteStream _cachedPlain(AttachmentRef attachment);
    ByteStream _plainStream(AttachmentRef attachment);
    QCoro::Task<QByteArray> _sealedPart(AttachmentRef attachment, qint64 start, qint64 length);
    using CancelTest = std::function<bool()>;
    using ByteCount = std::function<void(qint64)>;
    QCoro::Task<bool> _ensureMedia(AttachmentRef attachment, CancelTest cancelled = {}, ByteCount onBytes = {},
                                   UploadProgress onProgress = {});
    // A loopback media server address, or the path of a private decrypted file.
    QCoro::Task<QString> openVideoSource(AttachmentRef attachment, UploadProgress onProgress = {});
    // The poster of a video: its poster attachment, else one this device made.
    QCoro::Task<std::optional<QByteArray>> videoPoster(AttachmentRef attachment);
    void keepVideoPoster(const AttachmentRef &attachment, QByteArray bytes);
    // The attachment behind a file the account stores; none when it cannot be told.
    QCoro::Task<std::optional<AttachmentRef>> attachmentOf(StoredFile file);
    bool hasLocalCopy(const AttachmentRef &attachment) const;
    bool mediaExpired(const AttachmentRef &attachment) const;
    QByteArray _keyOf(const AttachmentRef &attachment) const;
    static bool _keepable(const AttachmentRef &attachment);
    void _forgetMedia(const QList<Message> &messages);

    // --- Media cache plan, filling and automatic download (see app_state_cache.cpp).
    enum class AutoDownload { always, wifi, never };
    using MediaKinds = std::optional<QSet<QString>>;
    CachePlan<AttachmentRef> cachePlan(MediaKinds kinds = std::nullopt, bool automatic = false) const;
    QCoro::Task<CacheFillResult> fillCache(MediaKinds kinds = std::nullopt, bool automatic = false);
    void cancelCacheFill();
    // The running fill's progress; none while no fill runs.
    const std::optional<CacheFillProgress> &cacheFill() const { return _cacheFill; }
    AutoDownload autoDownload(const QString &kind) const;
    QCoro::Task<> setAutoDownload(QString kind, AutoDownload choice);
    static QList<AutoDownload> autoDownloadChoices() { return {AutoDownload::always, AutoDownload::never}; }
    void _scheduleAutoFill(Clock::Duration delay = Clock::Duration(3000));
    QCoro::Task<> _autoFill();
    QCoro::Task<> clearLocalMedia();
    QCoro::Task<> setCacheLimit(qint64 bytes);
    QCoro::Task<> _applyCacheMax();
    // The local store's figures; none when no store is open.
    QCoro::Task<std::optional<LocalUsage>> localUsage();
    QCoro::Task<bool> _storeAttachment(AttachmentRef attachment, CancelTest cancelled, ByteCount onBytes);

    // --- Saving attachments (see app_state_saving.cpp).
    // False when the user cancelled or a streamed save of it already runs.
    QCoro::Task<bool> saveAttachment(AttachmentRef attachment);
    // The fraction written of a running streamed save of the attachment.
    std::optional<double> saving(const AttachmentRef &attachment) const;
    QCoro::Task<> saveTextFile(QString fileName, QString text);
    // No gallery service on this platform: it returns at once.
    QCoro::Task<> saveToGallery();
    bool gallerySupported() const { return false; }
    void _setSaving(qint64 attachmentId, std::optional<double> fraction);

Q_SIGNALS:
    // Anything the screens show may have changed.
    void changed();
    // A flush of the local store ended (written or not).
    void flushed();
    // A clearing of the session ended (every step tried, whether or not all succeeded).
    void sessionCleared();
    // A greeting in a conversation set off a seasonal effect.
    void seasonEffect(qint64 conversationId, SeasonEffect effect);
    // A new message from someone else that can be read (a sealed one once it opened).
    void incomingMessage(const Message &message);
    // Someone else's message arrived: the conversation's delivery acknowledgement is due.
    void deliveredDue(qint64 conversationId);
    // Realtime signalling for the call engine, and the connection's "ready".
    void callEvent(const QString &type, const Json &data);
    void realtimeReady();
    // Someone reacted to a message (a desktop notice only).
    void reactionEvent(const Json &data);
    // Notices for the desktop: a contact accepted, a request arrived, a block changed.
    void contactAccepted(const UserInfo &user);
    void contactRequested(const ContactRequest &request);
    void blockStatusChanged(qint64 userId, const QString &name, bool blocked);

    // Listeners of a read conversation: its desktop notices go.
    void conversationRead(qint64 conversationId);

private:
    QCoro::Task<> _startFromToken(QString languageBefore);
    QCoro::Task<> _restoreKeys();
    void _forgetAccount();
    QHash<QString, qint64> _reactionUsage() const;
    void _setLocaleField(const QString &code);
    void _rememberFileKeys(const Message &message);
    // Holds a file's key unless one is held already.
    void _keepFileKey(qint64 fileId, QByteArray key);
    QCoro::Task<> _endSession();
    bool _tokenStale() const;
    QCoro::Task<> _deleteStaleToken();
    void _forgetSessionState();
    // Whether the account signed in is still the one with that id (none: nobody).
    bool _sameAccount(std::optional<qint64> owner) const {
        return owner && _account.me && _account.me->id == *owner && !_clearing;
    }
    void _housekeep();
    // Applies one page in slices of the event loop; false when the session
    // ended or changed meanwhile (nothing more of the page is applied).
    QCoro::Task<bool> _syncPage(QSet<qint64> knownBefore, JsonNode page);
    void _startSync();
    // After a change to what sync pages also carry (contacts, blocks, marks,
    // mutes, locks), made here or told live: a page asked for before the
    // change would bring the old value back, so a running sync asks once more
    // when it ends.
    void _resyncAfterChange();
    // Looks the keys up, then queues the opening: for messages whose keys are not all held.
    QCoro::Task<> _findKeysAndOpen(Message message, bool notify);
    void _queueOpening(Opening opening);
    // Lands an opened message, if it is still shown as it was sealed.
    void _landOpened(const Opening &opening, OpeningOutcome outcome);
    // Tells the listeners once of the opened messages that landed in one slice of the loop.
    void _tellOpened();
    void _onMessageEvent(const Json &data);
    // Messages may have gone untold: the cursor waits for the next complete sync.
    void _noteEventGap();
    // A message of a conversation not loaded yet waits for that conversation
    // to be fetched; both are then shown, or both left out.
    void _holdForConversation(qint64 conversationId, const Json &data);
    QCoro::Task<> _fetchHeldConversation(qint64 conversationId);
    void _onTypingEvent(const Json &data);
    void _onContactEvent(const Json &data);
    void _onContactRequestEvent(const Json &data);
    void _onUserEvent(const Json &data);
    QCoro::Task<> _onBlockStatus(qint64 userId, bool blocked);
    // The desktop's mirror of the call, and the controller's listener and
    // platform hooks taken away, the controller disposed.
    CallPlatform &_callPlatform() const;
    void _detachCalls();
    // Removes the matching messages from every loaded list; true when any went.
    bool _removeMessages(const std::function<bool(const Message &)> &matches);

    ApiClient &_api;
    Preferences &_prefs;
    SecureStorage &_secrets;
    Clock &_clock;
    Options _options;
    CallService *_calls = nullptr;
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
    // Message events waiting for their conversation, by conversation id.
    QHash<qint64, QList<Json>> _heldMessages;
    bool _ready = false;
    bool _starting = false;
    bool _offline = false;
    bool _startedOffline = false;
    bool _clearing = false;
    bool _realtimeConnected = false;
    bool _keysReady = true;
    bool _restricted = false;
    bool _syncing = false;
    // A sync was asked for while one ran.
    bool _syncAgain = false;
    // Counts the accounts that changes made here answered with.
    quint64 _meReplaced = 0;
    // Bumped by each realtime connection's "ready" and by each message event
    // that could not be kept: only a sync that began after the last bump
    // covers every message the events did not tell.
    quint64 _eventGaps = 0;
    // Since the last complete sync every message arrived through the events
    // of one connection, in order: a message event may move the cursor.
    bool _eventsComplete = false;
    bool _repaired = false;
    bool _assistantOnline = false;
    std::optional<QDateTime> _assistantCheckedAt;
    TimerHandle _retryStart;

    // Realtime marks: conversation -> user -> typing until; users recording.
    QHash<qint64, QHash<qint64, QDateTime>> _typing;
    QHash<qint64, QSet<qint64>> _recording;
    TimerHandle _typingTimer;
    QSet<QString> _opening;
    bool _openedUntold = false;  // opened messages landed since the listeners were last told

    // Interface settings.
    QString _locale = QStringLiteral("fr");
    ThemeMode _themeMode = ThemeMode::system;
    AccentColor _accent = AccentColor::blue;
    bool _appLock = false;
    qint64 _appLockDelay = 0;
    bool _appLocked = false;
    std::optional<QByteArray> _wallpaperPhoto;

    // Conversation store, sending and message operations.
    QCoro::Task<> _forward(Message source, Message pending);
    // The loaded message with that id (a pending one by its negative id), or null.
    Message *_loadedMessage(qint64 conversationId, qint64 messageId);
    QHash<qint64, QDateTime> _typingSentAt;
    QHash<qint64, bool> _typingSentRecording;
    // When each conversation's delivery acknowledgement is due (monotonic ms),
    // all served by one timer: a sync that touches thousands of conversations
    // arms one timer, not one each.
    std::map<qint64, std::int64_t> _deliveredDue;
    TimerHandle _deliveredTimer;
    std::optional<std::pair<qint64, qint64>> _messageJump;
    std::optional<qint64> _chatSearchJump;
    std::optional<IdSet> _selectedChats;
    qint64 _localId = 0;
    QHash<QString, Json> _retryBodies;
    QHash<QString, std::function<QCoro::Task<>()>> _retryActions;
    SendTurns _sendTurns;
    // Chat locks and app lock.
    bool _locksOpen = false;
    std::optional<QDateTime> _leftAt;

    // Notifications.
    std::optional<QString> _notifySent;
    TimerHandle _notifyTimer;

    // Assistant.
    bool _assistantBusy = false;

    // Storage figures, update check and reports.
    TimerHandle _storageTimer;
    std::optional<AppUpdate> _update;
    std::optional<qint64> _lastUpdateCheck;  // monotonic ms
    std::optional<QString> _clientReportedFor;
    // Account, sign-in and sign-up: the service's sign-up options.
    QCoro::Task<QList<PasskeyInfo>> _passkeyList(Json answer);
    // The proof of a second-factor recovery challenge ({"challenge_id", "nonce"}):
    // the challenge opened with the recovery key's key pair.
    static Json _recoveryProof(const QByteArray &recoverySecret, const Json &challenge);
    // The recovery key's 20 bytes; a text that does not parse fails (400 "invalid_recovery_key").
    static QByteArray _recoverySecret(const QString &recoveryKey);
    // The account as a change made here answered it. An account fetched
    // before that answer (`refreshMe`, the start's) is older and is dropped.
    void _replaceMe(const Json &answer);
    // The picture's bytes without metadata; refuses a type other than the
    // four still-image ones ("invalid_image") and bytes beyond the limit ("too_large").
    QCoro::Task<QByteArray> _strippedPicture(OutgoingFile file, std::optional<qint64> limit);
    bool _passkeysOffered = false;
    bool _signupInvites = true;
    qint64 _signupTerms = 0;
    bool _callRelayForced = false;
    std::optional<std::pair<std::optional<qint64>, qint64>> _passkeyCount;

    // Contacts and avatars: picture loads by memo key.
    AvatarMemo _avatars;
    void _putOutgoing(const ContactRequest &request);
    QCoro::Task<QByteArray> _cachedPicture(QString memoKey, QString imageKey, QString path, qint64 version);
    // Groups: the answer stored as the conversation, then a notification.
    void _storeConversation(const Json &answer);

    // Onboarding.
    bool _onboarding = false;
    std::optional<QString> _onboardingPassword;

    // Persistence.
    QSet<qint64> _dirtyConvs;
    // What each conversation entry on disk holds: an unchanged list is not written again.
    SavedConversations _savedConversations;
    bool _metaDirty = false;
    bool _flushing = false;
    TimerHandle _saveTimer;
    TimerHandle _housekeeping;

    // Unawaited tasks, and the openings of sealed messages on worker threads.
    DetachedTasks _tasks;
    std::unique_ptr<OpeningQueue> _openings;
    // Files: sending, downloads and decryption.
    QCoro::Task<> _sendFile(qint64 conversationId, Message pending, OutgoingFile file, QString kind, QString caption);
    QCoro::Task<> _sendVoice(qint64 conversationId, Message pending, QByteArray bytes, QString mime, QString name,
                             qint64 durationMs, QList<int> wave);
    QCoro::Task<Json> _videoThumbnail(qint64 conversationId, std::shared_ptr<SendSource> source, QString mime,
                                      std::optional<QString> path);
    QCoro::Task<> _keepSentFile(qint64 conversationId, AttachmentRef attachment, QByteArray plaintext,
                                QList<QByteArray> sealedChunks);
    bool _keepsCopies(qint64 conversationId) const;
    QCoro::Task<QByteArray> _memoised(qint64 attachmentId, std::function<QCoro::Task<QByteArray>()> load);
    QCoro::Task<> _fillEntry(AttachmentRef attachment, std::shared_ptr<RawDownload> download, CancelTest cancelled);
    // The size that a loaded message declares for the attachment.
    std::optional<qint64> _declaredSize(qint64 attachmentId) const;
    QHash<QString, SendProgress> _sendProgress;
    QHash<qint64, std::shared_ptr<ByteLoad>> _byteLoads;
    // Poster bytes (empty: none) by poster attachment id, else by video id.
    QHash<qint64, std::shared_ptr<ByteLoad>> _posters;
    QHash<QString, std::shared_ptr<RawDownload>> _mediaLoads;

    // Media cache plan, filling and automatic download.
    void _publishFill(std::optional<CacheFillProgress> progress);
    std::optional<CacheFillProgress> _cacheFill;
    bool _fillCancelled = false;
    TimerHandle _autoFillTimer;

    // Saving attachments.
    QHash<qint64, double> _saving;
};
