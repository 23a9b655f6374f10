// The account's storage on the service, the update check, the service's
// information, the client version report, and reports and messages to the
// support staff.
#include "state/app_state.h"

#include "api/api_client.h"
#include "api/api_exception.h"
#include "api/detached.h"
#include "api/json_read.h"
#include "platform/platform_info.h"
#include "state/app_state_logging.h"
#include "storage/local_db.h"

#include <QPointer>

QCoro::Task<MyStorage> AppState::myStorage() {
    // Also runs unawaited (the debounced refresh): the state may be gone.
    const QPointer<AppState> self(this);
    const Json answer = co_await _api.get(QStringLiteral("/api/me/storage"));
    // With the state gone, the answer is still parsed for the caller, but no member may be
    // touched.
    if (!self)
        co_return MyStorage::fromJson(answer);
    co_return _keepStorage(answer);
}

// Shared by reading and changing the storage settings. It notes the percentage and entitlement,
// applies the new figures, then compares, so listeners hear only of a visible change. The answer
// is parsed and returned even when no account is loaded.
MyStorage AppState::_keepStorage(const Json &answer) {
    if (_account.me) {
        const std::optional<qint64> pctBefore = _account.me->storagePct();
        const QString entitlementBefore = _account.me->entitlement();
        // Only the keys present in the answer are copied, so a missing one is passed on as absent
        // rather than as zero.
        Json figures = Json::object();
        for (const char *key : {"used_bytes", "quota_bytes", "cache_max_bytes"})
            if (const Json *value = member(answer, key))
                figures[key] = *value;
        _account.me->setStorage(figures);
        const bool entitlementChanged = _account.me->entitlement() != entitlementBefore;
        // Runs for each answer, because the cache limit may differ even when the percentage and
        // entitlement don't.
        detach(_applyCacheMax(), "cache limit: ");
        // A changed entitlement can affect more of the account than these three figures, so the
        // profile is fetched again.
        if (entitlementChanged)
            detach(refreshMe(), "refreshMe: ");
        if (entitlementChanged || _account.me->storagePct() != pctBefore)
            notifyListeners();
    }
    return MyStorage::fromJson(answer);
}

// An argument left empty is omitted from the request, which separates "not given" from a given
// value: an empty list of kinds is still sent, as an empty array.
QCoro::Task<MyStorage> AppState::setAutoClean(std::optional<qint64> days, std::optional<QStringList> kinds,
                                              std::optional<bool> on) {
    Json body = Json::object();
    if (on)
        body["auto_clean"] = *on;
    if (kinds) {
        Json list = Json::array();
        for (const QString &kind : *kinds)
            list.push_back(toStdString(kind));
        body["auto_clean_kinds"] = std::move(list);
    }
    if (days)
        body["auto_clean_days"] = *days;
    const Json answer = co_await _api.put(QStringLiteral("/api/me/storage"), body);
    co_return _keepStorage(answer);
}

QCoro::Task<QList<StoredFile>> AppState::myFiles(QString kind, qint64 offset, QString sort) {
    ApiClient::Query query{{QStringLiteral("sort"), sort}};
    // An empty kind means no filter, so the parameter is left out instead of being sent blank.
    if (!kind.isEmpty())
        query.append({QStringLiteral("kind"), kind});
    query.append({QStringLiteral("offset"), QString::number(offset)});
    // Pages hold up to 100 files, so offset 200 asks for the third page.
    query.append({QStringLiteral("limit"), QStringLiteral("100")});
    const Json answer = co_await _api.get(QStringLiteral("/api/me/storage/files"), query);
    QList<StoredFile> files;
    if (const Json *list = member(answer, "files"); list && list->is_array())
        for (const Json &item : *list)
            files.append(StoredFile::fromJson(item));
    co_return files;
}

QCoro::Task<> AppState::deleteMyFiles(QList<qint64> ids) {
    Json list = Json::array();
    for (const qint64 id : ids)
        list.push_back(id);
    const Json body{{"ids", list}};
    co_await _api.post(QStringLiteral("/api/me/storage/delete"), body);
    // Reached only after the service accepted the deletion; a failed request throws before any
    // local copy is touched. The new totals are fetched later by the scheduled refresh.
    _onPurged(IdSet(ids.begin(), ids.end()));
    _scheduleStorage();
    notifyListeners();
}

// Measures what this device holds, not the service's quota, and covers only conversations whose
// messages are loaded. Without a database the list is empty.
QList<AppState::ChatStorage> AppState::storageByChat() const {
    QList<ChatStorage> rows;
    const std::shared_ptr<LocalDb> db = _db;
    if (!db)
        return rows;
    for (auto loaded = _messages.cbegin(); loaded != _messages.cend(); ++loaded) {
        ChatStorage row{loaded.key(), 0, 0, 0};
        for (const Message &message : *loaded) {
            for (const AttachmentRef &attachment : message.attachments) {
                const QString id = QString::number(attachment.id);
                // An attachment may be cached under two keys, and their sizes are added. For id
                // 12, 5000 bytes under "a12" and 300 under "p12" count as one file of 5300 bytes.
                const qint64 bytes = db->cachedBytes(u'a' + id) + db->cachedBytes(u'p' + id);
                if (bytes > 0) {
                    ++row.count;
                    row.files += bytes;
                }
            }
        }
        row.messages = db->storedBytes(QStringLiteral("conv/") + QString::number(row.conversationId));
        // Leaves out chats that occupy nothing and those no longer among the account's
        // conversations.
        if (row.files + row.messages < 1 || !_account.conversations.contains(row.conversationId))
            continue;
        rows.append(row);
    }
    std::sort(rows.begin(), rows.end(), [](const ChatStorage &a, const ChatStorage &b) {
        return a.files + a.messages > b.files + b.messages;
    });
    return rows;
}

std::optional<qint64> AppState::storagePct() const {
    return _account.me ? _account.me->storagePct() : std::nullopt;
}

// Refreshes the figures after a delay, and only for an account with a plan. The timer is held in a
// member, so a later call replaces the one before it.
void AppState::_scheduleStorage() {
    if (!_account.me || !_account.me->hasPlan())
        return;
    _storageTimer = _clock.singleShot(storageDelay, [this] {
        // The session may have ended during the delay, so account and token are tested again.
        if (!_account.me || !_api.token)
            return;
        // The state is passed as a parameter because a coroutine lambda's captures live in the
        // lambda object, which is gone after this statement, while parameters belong to the
        // coroutine's own frame.
        detach(
            [](AppState &state) -> QCoro::Task<> {
                try {
                    co_await state.myStorage();
                } catch (const std::exception &) {
                    // The figures stay as they were until the next refresh.
                }
            }(*this), "storage: ");
    });
}

void AppState::checkForUpdate() {
    if (!_options.updates)
        return;
    // A monotonic clock keeps the interval right when the user or the system changes the time of
    // day.
    const std::int64_t now = _clock.monotonicMs();
    if (_lastUpdateCheck && now - *_lastUpdateCheck < updateInterval.count())
        return;
    // Set before the request goes out, so a failed check also counts and isn't repeated until the
    // interval has passed.
    _lastUpdateCheck = now;
    detach(
        [](QPointer<AppState> state, UpdateService &updates) -> QCoro::Task<> {
            const std::optional<AppUpdate> offered = co_await updates.check(state->_api);
            if (!state)
                co_return;
            // Offers are compared by build number alone. The same build again changes nothing,
            // while going from build 120 to no offer clears the update and notifies.
            const auto buildOf = [](const std::optional<AppUpdate> &update) {
                return update ? std::optional<qint64>(update->build) : std::nullopt;
            };
            if (buildOf(offered) == buildOf(state->_update))
                co_return;
            state->_update = offered;
            state->notifyListeners();
        }(this, *_options.updates), "update: ");
}

QCoro::Task<> AppState::_loadFooter() {
    // Runs unawaited: the state may be gone when the answer arrives.
    const QPointer<AppState> self(this);
    try {
        const Json about = co_await _api.get(QStringLiteral("/api/about"));
        if (!self)
            co_return;
        // The text may be absent: setFooter then keeps the one already saved.
        setFooter(textValue(member(about, "copyright")));
        // A fractional size is cut to whole units, so 25.5 gives 25, and 0.5 gives 0, which
        // setMaxUpload ignores.
        if (const Json *size = member(about, "max_upload_mb"); size && size->is_number())
            setMaxUpload(static_cast<qint64>(size->get<double>()));
    } catch (const std::exception &error) {
        qCDebug(lcState).noquote() << "about: " << error.what();
    }
}

QCoro::Task<> AppState::_reportClient() {
    if (!_api.token || _api.token == _clientReportedFor)
        co_return;
    const QString token = *_api.token;
    // Marked before the first wait, so a second call with the same token returns at once instead
    // of sending a duplicate.
    _clientReportedFor = token;
    // Runs unawaited: the state may be gone after each wait.
    const QPointer<AppState> self(this);
    const ClientInfo computer = co_await readClientInfo();
    // If the token changed while the device information was being read, the report is dropped: it
    // would go out under another session.
    if (!self || _api.token != token)
        co_return;
    const PackageInfo running = PackageInfo::running();
    const Json body{{"version", toStdString(running.version)},
                    {"build", running.build},
                    {"model", toStdString(computer.model)},
                    {"os", toStdString(computer.os)}};
    try {
        co_await _api.put(QStringLiteral("/api/me/client"), body);
    } catch (const ApiException &error) {
        // Without a network the next connection reports again.
        if (self && error.status == 0 && _clientReportedFor == token)
            _clientReportedFor.reset();
    } catch (const std::exception &error) {
        qCDebug(lcState).noquote() << "client: " << error.what();
    }
}

QCoro::Task<> AppState::sendReport(Json report) { co_await _api.post(QStringLiteral("/api/reports"), report); }

// Returns the reference to show the user: "ref" if there is one, otherwise the id as text, so a
// numeric 42 gives "42". An empty string means that the answer held neither.
QCoro::Task<QString> AppState::contactTeam(QString subject, QString message) {
    const Json body{{"subject", toStdString(subject)}, {"message", toStdString(message)}};
    const Json answer = co_await _api.post(QStringLiteral("/api/support"), body);
    if (const std::optional<QString> ref = textValue(member(answer, "ref")))
        co_return *ref;
    const Json *id = member(answer, "id");
    if (!id)
        co_return QString();
    co_return id->is_string() ? toQString(id->get<std::string>()) : toQString(id->dump());
}
