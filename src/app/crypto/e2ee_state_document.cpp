/*
 * Turns the keyring into one JSON object and back. Writing leaves out the optional parts that have
 * no value. Reading checks the version first, then passes the same fields from one section helper
 * to the next, and these write straight into the caller's keyring. Ids travel as decimal object
 * keys and binary keys as Base64 text, so both are parsed strictly on the way back. The secrets
 * must be read before the account key, which can fall back to the identity's public key.
 */
#include "crypto/e2ee_state_document.h"

#include "api/json_read.h"
#include "crypto/base64_text.h"

#include <charconv>

namespace {

constexpr const char *record = "e2ee";

std::string text64(const QByteArray &bytes) { return toBase64(bytes).toStdString(); }

[[noreturn]] void fail(const char *key, const char *problem) {
    throw FormatException(QString::fromLatin1(record), QString::fromLatin1(key), QString::fromLatin1(problem));
}

// The id that a JSON object key stands for.
qint64 idOf(const std::string &text, const char *key) {
    qint64 id = 0;
    // The end pointer must reach the end of the text, so trailing characters are refused: "12"
    // gives 12, while "12a" stops at the "a" and fails. A number too large for 64 bits sets the
    // error code. Leading zeros are accepted, so "7" and "07" name the same id and the one read
    // later wins.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        fail(key, "has a key that is not an id");
    return id;
}

// The object under the key, or an empty one when it is absent.
const Json &objectOrEmpty(const JsonFields &fields, const char *key) {
    // Static, because the function returns a reference that the callers' loops still use after it
    // has returned.
    static const Json empty = Json::object();
    const Json *value = fields.optionalObject(key);
    return value ? *value : empty;
}

QByteArray keyBytes(const Json *value, const char *key) {
    // A missing value, a value of another type and text that does not decode all end as nullopt,
    // so they share one error with a wrong length.
    const auto decoded = value && value->is_string()
                             ? fromBase64(QByteArray::fromStdString(value->get<std::string>()))
                             : std::nullopt;
    if (!decoded || decoded->size() != 32)
        fail(key, "must be a Base64 text of 32 bytes");
    return *decoded;
}

// Without the section the device fields of the keyring stay untouched. Once it is present, both
// private keys are required, while the id and the pairing code may be absent.
void readDevice(const JsonFields &fields, E2EEKeyring &keys) {
    const Json *device = fields.optionalObject("device");
    if (!device)
        return;
    const JsonFields deviceFields(*device, "e2ee.device");
    keys.deviceAgreement = AgreementKey::fromPrivate(keyBytes(deviceFields.find("enc"), "device.enc"));
    keys.deviceSigning = SigningKey::fromSeed(keyBytes(deviceFields.find("sign"), "device.sign"));
    keys.deviceId = deviceFields.optionalStrictInt("id");
    keys.pairingCode = deviceFields.optionalBase64("code");
}

void readConversationKeys(const JsonFields &fields, E2EEKeyring &keys) {
    for (const auto &[conversation, epochs] : objectOrEmpty(fields, "ck").items()) {
        if (!epochs.is_object())
            fail("ck", "must hold objects");
        const auto conversationId = idOf(conversation, "ck");
        // The outer map entry is made only inside this loop, so a conversation with an empty
        // object of epochs leaves no entry behind.
        for (const auto &[epoch, key] : epochs.items())
            keys.conversationKeys[conversationId][idOf(epoch, "ck")] = keyBytes(&key, "ck");
    }
}

void readPinned(const JsonFields &fields, E2EEKeyring &keys) {
    for (const auto &[user, key] : objectOrEmpty(fields, "pinned").items()) {
        if (!key.is_string())
            fail("pinned", "must hold texts");
        keys.pinned[idOf(user, "pinned")] = toQString(key.get<std::string>());
    }
}

void readChanges(const JsonFields &fields, E2EEKeyring &keys) {
    for (const Json &user : fields.list("changed")) {
        if (!user.is_number_integer())
            fail("changed", "must hold integers");
        keys.changed.insert(user.get<qint64>());
    }
    for (const auto &[user, times] : objectOrEmpty(fields, "key_changes").items()) {
        if (!times.is_array())
            fail("key_changes", "must hold lists");
        // Taken before the loop, so a user with an empty list still gets an entry. The times are
        // appended to what is there: reading into a keyring that already holds history would
        // repeat them.
        auto &history = keys.keyChanges[idOf(user, "key_changes")];
        for (const Json &time : times) {
            if (!time.is_number_integer())
                fail("key_changes", "must hold lists of integers");
            history.append(time.get<qint64>());
        }
    }
}

void readMarks(const JsonFields &fields, E2EEKeyring &keys) {
    if (const Json *marks = fields.optionalObject("marks")) {
        for (const auto &[user, mark] : marks->items())
            keys.marks[idOf(user, "marks")] = VerifiedMark::fromJson(mark);
    } else {
        // The older form: a verified key text per user.
        for (const auto &[user, key] : objectOrEmpty(fields, "verified").items()) {
            if (!key.is_string())
                fail("verified", "must hold texts");
            // The old form has no time, so the mark gets 1, which lets a later local change
            // overtake it: _mark compares 1 with the clock in milliseconds and takes the clock.
            keys.marks[idOf(user, "verified")] = VerifiedMark{.k = toQString(key.get<std::string>()), .on = true, .t = 1};
            // Set per converted entry, so an old document without verified keys does not count as
            // changed.
            keys.marksDirty = true;
        }
    }
    keys.marksVersion = fields.strictInt("marks_version", 0);
    // Joined with the flag set during the conversion above; a plain assignment would lose it when
    // the document has no "marks_dirty".
    keys.marksDirty = fields.flag("marks_dirty") || keys.marksDirty;
}

} // namespace

Json e2eeStateDocument(const E2EEKeyring &keys) {
    Json document = {{"v", 1}};
    if (keys.deviceAgreement) {
        Json device = {
            {"enc", text64(keys.deviceAgreement->privateKey())},
            {"sign", text64(keys.deviceSigning.value().seed())},
            {"id", jsonOrNull(keys.deviceId)},
        };
        if (keys.pairingCode)
            device["code"] = text64(*keys.pairingCode);
        document["device"] = std::move(device);
    }
    if (keys.accountKey)
        document["account"] = text64(*keys.accountKey);
    if (keys.replaced)
        document["replaced"] = true;
    if (keys.identity)
        document["secrets"] = keys.secretsJson();

    Json conversations = Json::object();
    for (const auto &[conversationId, epochs] : keys.conversationKeys) {
        Json byEpoch = Json::object();
        for (const auto &[epoch, key] : epochs)
            byEpoch[std::to_string(epoch)] = text64(key);
        conversations[std::to_string(conversationId)] = std::move(byEpoch);
    }
    document["ck"] = std::move(conversations);
    document["wraps"] = Json(keys.pendingWraps);

    Json pinned = Json::object();
    for (const auto &[userId, key] : keys.pinned)
        pinned[std::to_string(userId)] = jsonText(key);
    document["pinned"] = std::move(pinned);
    document["marks"] = keys.marksJson();
    document["marks_version"] = keys.marksVersion;
    document["marks_dirty"] = keys.marksDirty;
    document["changed"] = Json(std::vector<qint64>(keys.changed.begin(), keys.changed.end()));
    Json history = Json::object();
    for (const auto &[userId, times] : keys.keyChanges)
        history[std::to_string(userId)] = Json(std::vector<qint64>(times.begin(), times.end()));
    document["key_changes"] = std::move(history);
    return document;
}

bool readE2EEStateDocument(const Json &document, E2EEKeyring &keys) {
    // The object test comes first because value() throws on other JSON types. A missing "v" reads
    // as null, which differs from 1, so it is refused like an unknown version.
    if (!document.is_object() || document.value("v", Json()) != Json(1))
        return false;
    const JsonFields fields(document, record);
    readDevice(fields, keys);
    if (const Json *secrets = fields.find("secrets"))
        keys.setSecrets(*secrets);
    readConversationKeys(fields, keys);
    // Wraps are added behind those already in the keyring, so the function expects a keyring
    // without earlier pending ones.
    for (const Json &wrap : fields.list("wraps"))
        keys.pendingWraps.push_back(wrap);
    readPinned(fields, keys);
    readMarks(fields, keys);
    readChanges(fields, keys);
    if (const Json *account = fields.find("account"))
        keys.accountKey = keyBytes(account, "account");
    else if (keys.identity)
        keys.accountKey = keys.identity->publicKey();
    keys.replaced = fields.flag("replaced");
    return true;
}
