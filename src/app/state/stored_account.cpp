/*
 * Turns a StoredAccount into its JSON document and back, and does the same for the messages of one
 * conversation. Writing goes straight through the fields, and the lists pass through two small
 * helpers. Reading first settles whether the document can be used at all, then fills the fields
 * one by one through helpers that catch the exception of a bad element. Those helpers share one
 * optional list, where they leave a line for what they dropped. The ordering of messages for
 * display stands apart at the end.
 */
#include "state/stored_account.h"

#include "api/json_document.h"
#include "api/json_read.h"
#include "api/json_text.h"
#include "api/message_text.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace {

// The set iterates in ascending order and holds no duplicates, so equal sets give the same list.
Json idList(const IdSet &ids) {
    Json list = Json::array();
    for (const qint64 id : ids)
        list.push_back(id);
    return list;
}

template <typename Records>
Json recordList(const Records &records) {
    Json list = Json::array();
    for (const auto &record : records)
        list.push_back(record.toJson());
    return list;
}

// Without a list the error is swallowed, so callers may pass null when they don't care what was
// lost.
void note(QStringList *dropped, const QString &what, const std::exception &error) {
    if (dropped)
        dropped->append(what + QStringLiteral(" : ") + QString::fromUtf8(error.what()));
}

// Each element read by Record::fromJson; a malformed one is dropped. A record
// that keeps its JSON reads a tree of its element.
template <typename Record, typename Elements, typename Keep>
void readElements(const Elements &elements, const char *key, QStringList *dropped, Keep keep) {
    for (const JsonNode element : elements) {
        // The try block sits inside the loop, so an exception costs one element and the loop goes
        // on with the next.
        try {
            // Chosen at compile time: a record whose fromJson takes a node is read directly, and
            // the others pay for a tree of each element.
            if constexpr (requires { Record::fromJson(element); })
                keep(Record::fromJson(element));
            else
                keep(Record::fromJson(element.toTree()));
        } catch (const std::exception &error) {
            note(dropped, QString::fromLatin1(key), error);
        }
    }
}

// Each element of a list, as readElements.
template <typename Record, typename Keep>
void readEach(JsonNode list, const char *key, QStringList *dropped, Keep keep) {
    // A missing key is not noted: toMeta leaves some keys out when there is nothing to store.
    if (!list)
        return;
    if (!list.isArray()) {
        note(dropped, QString::fromLatin1(key), std::runtime_error("not a list"));
        return;
    }
    readElements<Record>(list.elements(), key, dropped, keep);
}

// The id set under a key; a key of the wrong type or with a bad element is
// dropped whole (the set stays empty).
IdSet idsUnder(JsonNode meta, const char *key, QStringList *dropped) {
    const JsonNode value = meta.find(key);
    if (!value)
        return {};
    // idsOf throws at the first bad element, so [1, 2, "x"] gives an empty set and one note, not
    // {1, 2}.
    try {
        return idsOf(value);
    } catch (const std::exception &error) {
        note(dropped, QString::fromLatin1(key), error);
        return {};
    }
}

}  // namespace

IdSet idsOf(JsonNode value) {
    IdSet ids;
    for (const JsonNode element : value.elements()) {
        const std::optional<qint64> id = element.truncated();
        if (!id)
            throw FormatException(QStringLiteral("ids"), QString(), QStringLiteral("must hold numbers"));
        ids.insert(*id);
    }
    return ids;
}

// Optional parts that are unset, and some lists when empty, get no key; fromMeta reads their
// absence as unset or empty. A key renamed here must be renamed there too.
Json StoredAccount::toMeta() const {
    Json meta = Json::object();
    meta["v"] = formatVersion;
    // value() throws std::bad_optional_access when there is no account, so a document without "me"
    // is never produced.
    meta["me"] = me.value().raw();
    // Only the records are written, not the map keys: fromMeta rebuilds each key from the record's
    // own id.
    Json conversationList = Json::array();
    for (const auto &[id, conversation] : conversations)
        conversationList.push_back(conversation.toJson());
    meta["conversations"] = std::move(conversationList);
    Json contactList = Json::array();
    for (const auto &[id, contact] : contacts)
        contactList.push_back(contact.toJson());
    meta["contacts"] = std::move(contactList);
    meta["contact_requests"] = Json{{"incoming", recordList(incoming)}, {"outgoing", recordList(outgoing)}};
    meta["blocked_user_ids"] = idList(blocked);
    meta["blocked_by_user_ids"] = idList(blockedBy);
    // JSON object keys are strings, so ids are written in decimal and parsed back on reading.
    Json mutes = Json::object();
    for (const auto &[id, until] : mutedUntil)
        mutes[std::to_string(id)] = toStdString(formatDate(until));
    meta["mutes"] = std::move(mutes);
    Json locks{{"conversation_ids", idList(lockedIds)}};
    if (lockVerifier)
        locks["verifier"] = toStdString(*lockVerifier);
    meta["locks"] = std::move(locks);
    meta["archived_ids"] = idList(archivedIds);
    meta["favorite_ids"] = idList(favoriteIds);
    meta["starred_ids"] = idList(starredIds);
    if (!playedVoiceIds.empty())
        meta["played_voice_ids"] = idList(playedVoiceIds);
    if (privacy)
        meta["privacy"] = privacy->raw();
    meta["kept_ids"] = idList(keptIds);
    if (!purgedFileIds.empty())
        meta["purged_file_ids"] = idList(purgedFileIds);
    if (!assistantTurns.isEmpty())
        meta["assistant"] = recordList(assistantTurns);
    meta["cursor"] = cursor;
    return meta;
}

std::optional<StoredAccount> StoredAccount::fromMeta(JsonNode meta, QStringList *dropped) {
    if (!meta.isObject())
        return std::nullopt;
    const JsonNode version = meta.find("v");
    // The integer test comes first because truncation alone would let 1.5 pass as version 1.
    if (!version.isInteger() || version.truncated() != formatVersion)
        return std::nullopt;
    const JsonNode account = meta.find("me");
    if (!account)
        return std::nullopt;
    StoredAccount stored;
    // Unlike the parts below, an unreadable account refuses the whole document; the reason is
    // noted before returning.
    try {
        stored.me = Me::fromJson(account.toTree());
    } catch (const std::exception &error) {
        note(dropped, QStringLiteral("me"), error);
        return std::nullopt;
    }

    readEach<Conversation>(meta.find("conversations"), "conversations", dropped, [&](Conversation conversation) {
        // The id is copied before the record is moved into the map. If two records share an id,
        // the later one replaces the earlier.
        const qint64 id = conversation.id;
        stored.conversations.insert_or_assign(id, std::move(conversation));
    });
    readEach<UserInfo>(meta.find("contacts"), "contacts", dropped, [&](UserInfo contact) {
        const qint64 id = contact.id;
        stored.contacts.insert_or_assign(id, std::move(contact));
    });
    if (const JsonNode requests = meta.find("contact_requests"); requests.isObject()) {
        readEach<ContactRequest>(requests.find("incoming"), "incoming", dropped,
                                 [&](ContactRequest request) { stored.incoming.append(std::move(request)); });
        readEach<ContactRequest>(requests.find("outgoing"), "outgoing", dropped,
                                 [&](ContactRequest request) { stored.outgoing.append(std::move(request)); });
    }
    stored.blocked = idsUnder(meta, "blocked_user_ids", dropped);
    stored.blockedBy = idsUnder(meta, "blocked_by_user_ids", dropped);
    if (const JsonNode mutes = meta.find("mutes"); mutes.isObject()) {
        // The tree has a name so that it lives as long as the loop over its items.
        const Json tree = mutes.toTree();
        for (const auto &[key, value] : tree.items()) {
            // toLongLong answers 0 on failure, so the flag is what tells a bad key such as "12a"
            // from a real number. An entry is kept only when both its key and its date can be
            // read.
            bool isId = false;
            const qint64 id = QString::fromStdString(key).toLongLong(&isId);
            const std::optional<QString> text = textValue(&value);
            const std::optional<QDateTime> until = text ? parseDate(*text) : std::nullopt;
            if (isId && until)
                stored.mutedUntil.insert_or_assign(id, *until);
        }
    }
    if (const JsonNode locks = meta.find("locks"); locks.isObject()) {
        stored.lockedIds = idsUnder(locks, "conversation_ids", dropped);
        // An empty verifier counts as none, and lockVerifier then stays unset.
        if (const JsonNode verifier = locks.find("verifier"); verifier.isString() && !verifier.text().empty())
            stored.lockVerifier = QString::fromUtf8(verifier.text());
    }
    stored.archivedIds = idsUnder(meta, "archived_ids", dropped);
    stored.favoriteIds = idsUnder(meta, "favorite_ids", dropped);
    stored.starredIds = idsUnder(meta, "starred_ids", dropped);
    stored.playedVoiceIds = idsUnder(meta, "played_voice_ids", dropped);
    stored.keptIds = idsUnder(meta, "kept_ids", dropped);
    if (const JsonNode privacy = meta.find("privacy"); privacy.isObject())
        stored.privacy = PrivacyChoices(privacy.toTree());
    stored.purgedFileIds = idsUnder(meta, "purged_file_ids", dropped);
    // Without a usable number the cursor falls back to 0, the value of a new StoredAccount.
    stored.cursor = meta.find("cursor").truncated().value_or(0);
    readEach<AssistantTurn>(meta.find("assistant"), "assistant", dropped,
                            [&](AssistantTurn turn) { stored.assistantTurns.append(std::move(turn)); });
    return stored;
}

// Messages are written in the order given; nothing is sorted here, so the caller must pass them in
// display order already.
std::optional<QByteArray> conversationEntry(const QList<Message> &messages, const QDateTime &now) {
    JsonText list;
    list.beginArray();
    bool empty = true;
    for (const Message &message : messages) {
        if (message.id < 1 || message.isExpired(now))
            continue;
        writeMessage(list, message);
        // Runs once, after the first message written. With 80 messages and 200 bytes so far, it
        // reserves 200 * (80 + 10) = 18000 bytes, an eighth more than the plain estimate. Skipped
        // messages count too, which only makes the reserve larger.
        if (std::exchange(empty, false)) {
            // Room for the rest at the first one's size: the text is rarely copied as it grows.
            list.reserve(list.size() * (messages.size() + messages.size() / 8));
        }
    }
    if (empty)
        return std::nullopt;
    list.endArray();
    return list.take();
}

std::optional<QList<Message>> readConversationEntry(const QByteArray &utf8Json, QStringList *dropped) {
    // Declared outside the try block so that the document outlives it: the nodes below are read
    // from it.
    std::unique_ptr<JsonDocument> document;
    try {
        document = std::make_unique<JsonDocument>(utf8Json);
    } catch (const std::exception &error) {
        note(dropped, QStringLiteral("conv"), error);
        return std::nullopt;
    }
    const JsonNode list = document->root();
    if (!list.isArray())
        return std::nullopt;
    const JsonNode::Elements elements = list.elements();
    QList<Message> messages;
    // Sized for every element; dropped ones merely leave spare room.
    messages.reserve(qsizetype(elements.size()));
    readElements<Message>(elements, "conv", dropped,
                          [&](Message message) { messages.append(std::move(message)); });
    return messages;
}

// A strict ordering fit for std::sort: two equal messages answer false both ways. Pending messages
// created at the same instant count as equal, so only a stable sort keeps their relative order.
bool messageBefore(const Message &a, const Message &b) {
    const bool aPending = a.id < 1;
    const bool bPending = b.id < 1;
    // When just one is pending, the other goes first: ids 7 and -2 give true, -2 and 7 give false.
    if (aPending != bPending)
        return bPending;
    if (aPending)
        return a.createdAt < b.createdAt;
    return a.id < b.id;
}
