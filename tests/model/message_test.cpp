/*
 * Checks how chat messages and their attachments, reactions, sealed payloads and alerts are read
 * from JSON, held in memory and written back. Most tests take one of two base records, change a
 * few keys, read the result with Message::fromJson and compare fields, or write it with toJson and
 * read it again. Date handling is checked against Qt's own reader and writer instead of fixed
 * answers. Several tests also pin down memory layout, such as shared blocks and spare capacity, so
 * a change of storage can fail here while the values read stay right. The expected local hours
 * need the process to run in a UTC+3 zone.
 */
#include "api/message.h"
#include "malformed.h"

#include <gtest/gtest.h>

#include <functional>
#include <string_view>

using namespace Qt::StringLiterals;

namespace {

// Holds just the keys a message can't be read without, so a test that adds or spoils one key knows
// that key is the cause of what it sees.
Json minimalMessage() {
    return Json::parse(R"({"id": 7, "conversation_id": 3, "kind": "text", "created_at": "2026-01-15T10:00:00Z"})");
}

// Fills the optional parts as well, with values other tests rely on: edited_at carries an offset,
// so 10:05 at +02:00 must read as 08:05 UTC, and the sealed parts are base64 that reads as
// "cipher", "sig" and "hash".
Json fullMessage() {
    return Json::parse(R"({
        "id": 42, "conversation_id": 3, "sender_id": 9, "client_id": "1700000000000000-77",
        "kind": "text", "text": "bonjour",
        "attachments": [{"id": 5, "name": "photo.jpg", "mime": "image/jpeg", "size": 1024, "width": 640,
                         "height": 480, "duration_ms": 0, "thumbnail_id": 6, "wave": [1, 2, 31],
                         "key": "a2V5", "thumbnail_key": "dGh1bWI="}],
        "reply_to_id": 40, "forwarded": true,
        "reactions": [{"emoji": "👍", "user_ids": [9, 11]}],
        "created_at": "2026-01-15T10:00:00.250Z", "edited_at": "2026-01-15T10:05:00+02:00",
        "deleted_at": null, "expires_at": "2026-01-16T10:00:00Z", "seq": 17,
        "e2ee": {"epoch": 2, "device_id": 4, "version": 1, "ciphertext": "Y2lwaGVy", "signature": "c2ln",
                 "migrated_by": 8, "legacy_hash": "aGFzaA=="},
        "e2ee_state": "open"
    })");
}

// Builds the expected dates in UTC explicitly, since a QDateTime made without a zone would be
// local time and shift with the machine's settings.
QDateTime utc(int year, int month, int day, int hour, int minute, int second = 0, int ms = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms), Qt::UTC);
}

}  // namespace

// A text written with two, three and four bytes a character is held in the
// room it takes, and read into the room its UTF-16 takes, not one unit per
// byte (a cached chat in Chinese would otherwise hold its texts at up to
// three times their size).
TEST(MessageTest, TextsReadHoldTheRoomTheyNeed) {
    // The Chinese text has 20 characters, so 60 bytes of UTF-8 but 20 UTF-16 units. The nine emoji
    // take 36 bytes and 18 units, as each needs a surrogate pair.
    const char *const texts[] = {"明天早上九点在车站见面，我去买票和咖啡。", "Ελπίζω να τα πούμε αύριο το πρωί",
                                 "🙂🙃😉😊😇🥰😍🤩😘"};
    for (const char *text : texts) {
        Json json = minimalMessage();
        json["text"] = text;
        json["client_id"] = text;
        // The same record goes through both readers, the parsed Json tree and the JsonDocument
        // over the dumped text, because each must size its strings properly.
        const JsonDocument document(dumpJson(json));
        for (const Message &message : {Message::fromJson(json), Message::fromJson(document.root())}) {
            EXPECT_EQ(message.text, QString::fromUtf8(text));
            // Eight units of slack allow for allocator rounding while still catching a buffer
            // sized by bytes: for the Chinese text, 60 units of room would exceed the limit of 28.
            EXPECT_LE(message.text.toUtf8().capacity(), message.text.toUtf8().size() + 8) << text;
            EXPECT_LE(message.text.toString().capacity(), message.text.toString().size() + 8) << text;
            EXPECT_LE(message.clientId->capacity(), message.clientId->size() + 8) << text;
        }
    }
}

// A missing optional key isn't an error. Texts and lists become empty, ids become none, and a
// message read from JSON counts as sent, since the local send state has no key of its own.
TEST(MessageTest, AbsentKeysReadAsEmptyDefaults) {
    const Message message = Message::fromJson(minimalMessage());
    EXPECT_EQ(message.text, u""_s);
    EXPECT_TRUE(message.attachments.isEmpty());
    EXPECT_TRUE(message.reactions.isEmpty());
    EXPECT_EQ(message.seq, 0);
    EXPECT_FALSE(message.senderId);
    EXPECT_FALSE(message.clientId);
    EXPECT_FALSE(message.forwarded);
    EXPECT_EQ(message.e2eeState, E2EEState::none);
    EXPECT_EQ(message.sendState, SendState::sent);
    EXPECT_FALSE(message.waiting);
}

// Optional numbers may arrive with a fraction and lose it. The negative case tells truncation from
// flooring: -2.7 must give -2, not -3. The message's own id is stricter and refuses even 12.0, as
// the malformed records show.
TEST(MessageTest, LenientNumbersAreTruncatedTowardZero) {
    Json json = minimalMessage();
    json["sender_id"] = 12.0;
    json["reply_to_id"] = -2.7;
    json["seq"] = 2.9;
    json["attachments"] = Json::parse(R"([{"id": 1, "size": 99.99}])");
    const Message message = Message::fromJson(json);
    EXPECT_EQ(message.senderId, 12);
    EXPECT_EQ(message.replyToId(), -2);
    EXPECT_EQ(message.seq, 2);
    EXPECT_EQ(message.attachments[0].size, 99);
}

TEST(MessageTest, DatesAreHeldAndWrittenInUtc) {
    Json json = minimalMessage();
    // Noon at +02:00 is 10:00 UTC, and the single fraction digit means 500 ms, not 5 ms.
    json["created_at"] = "2026-01-15T12:00:00.5+02:00";
    json["edited_at"] = "2026-01-15T10:00:00.123999Z";  // digits beyond the millisecond are cut, not rounded
    // Rounding here would carry through seconds, minutes and hours into 16 January, so an expiry
    // would move to another day.
    json["expires_at"] = "2026-01-15T23:59:59.999999Z";
    const Message message = Message::fromJson(json);

    EXPECT_EQ(message.createdAt.timeSpec(), Qt::UTC);
    EXPECT_EQ(message.createdAt, utc(2026, 1, 15, 10, 0, 0, 500));
    EXPECT_EQ(message.createdAt.time().hour(), 10);  // not the test zone's 13 (UTC+3)
    // The instant is unchanged by the conversion; only the zone it is shown in differs, which is
    // why 10 becomes 13.
    EXPECT_EQ(message.createdAt.toLocalTime().time().hour(), 13);
    EXPECT_EQ(message.editedAt(), utc(2026, 1, 15, 10, 0, 0, 123));
    EXPECT_EQ(message.expiresAt(), utc(2026, 1, 15, 23, 59, 59, 999));

    const Json written = message.toJson();
    // A fraction is written with three digits even when one was read, and a date that is absent is
    // written as null instead of being left out.
    EXPECT_EQ(written["created_at"], "2026-01-15T10:00:00.500Z");
    EXPECT_EQ(written["edited_at"], "2026-01-15T10:00:00.123Z");
    EXPECT_TRUE(written["deleted_at"].is_null());
}

// The usual form is read by hand; every text must still read as Qt's ISO-8601
// reader reads it (at most three fraction digits, which Qt keeps as they are).
TEST(MessageTest, DatesReadAsQtsIsoReaderReadsThem) {
    // The table mixes valid and invalid texts without marking them, as Qt decides at run time. It
    // leans on edges: 29 February in leap and common years (2000 has one, 1900 doesn't), hours and
    // seconds past their range, a dot with no digits, full-width digits, and a missing zone or
    // seconds.
    const char *const texts[] = {
        "2026-01-15T10:00:00Z",        "2026-01-15T10:00:00.5Z",     "2026-01-15T10:00:00.05Z",
        "2026-01-15T10:00:00.123Z",    "1969-12-31T23:59:59.999Z",   "2024-02-29T00:00:00Z",
        "2026-02-29T00:00:00Z",        "2026-13-01T00:00:00Z",       "2026-01-15T24:00:00Z",
        "2026-01-15T23:60:00Z",        "2026-01-15T23:59:60Z",       "2026-01-15T10:00:00.Z",
        "2026-01-15T10:00:00z",        "2026-01-15 10:00:00Z",       "2026-01-15T10:00Z",
        "2026-01-15T10:00:00",         "2026-01-15T10:00:00+02:00",  "0001-01-01T00:00:00Z",
        "9999-12-31T23:59:59.999Z",    "2026-0a-15T10:00:00Z",       "2026-01-15T10:00:00.1a3Z",
        "２０２６-01-15T10:00:00Z",    "1970-01-01T00:00:00Z",       "2000-02-29T12:00:00Z",
        "1900-02-29T00:00:00Z",        "2100-03-01T00:00:00Z",       "1600-02-29T23:59:59Z",
        "2026-04-31T00:00:00Z",        "2026-12-31T23:59:59Z",       "0004-02-29T00:00:00Z",
    };
    for (const char *text : texts) {
        const QDateTime expected = QDateTime::fromString(QString::fromUtf8(text), Qt::ISODateWithMs);
        const std::optional<QDateTime> read = parseDate(QString::fromUtf8(text));
        // Stops the test at the first text on which the two readers disagree about validity, since
        // comparing values after that would tell nothing.
        ASSERT_EQ(read.has_value(), expected.isValid()) << text;
        // As the JSON holds it, without a conversion: the same date or none.
        EXPECT_EQ(parseDate(std::string_view(text)), read) << text;
        if (read) {
            EXPECT_EQ(*read, expected) << text;
            // QDateTime equality compares instants, so a date left at +02:00 would pass the check
            // above. The zone and the written text are therefore checked on their own: 10:00 at
            // +02:00 must be held as 08:00 UTC.
            EXPECT_EQ(read->timeSpec(), Qt::UTC) << text;
            EXPECT_EQ(read->toString(Qt::ISODateWithMs), expected.toUTC().toString(Qt::ISODateWithMs)) << text;
        }
    }
}

// Dates are written by hand in the usual form; every one must still be
// written as Qt's ISO-8601 writer writes it in UTC, whatever zone it is in.
TEST(MessageTest, DatesWriteAsQtsIsoWriterWritesThemInUtc) {
    // Besides years at and past the four-digit limits, the list has dates whose UTC day differs
    // from their own: 01:02 local at UTC+3 is 22:02 the day before, and 30 June 23:59:59.999 at
    // -02:00 is 1 July 01:59:59.999. The 7 ms case needs its leading zeros. The last entry is
    // invalid, for which Qt writes an empty text.
    const QDateTime dates[] = {
        QDateTime(QDate(2026, 1, 15), QTime(10, 0, 0, 7), Qt::UTC),
        QDateTime(QDate(2026, 1, 15), QTime(1, 2, 3, 450), Qt::LocalTime),  // the day before in UTC
        QDateTime(QDate(2026, 6, 30), QTime(23, 59, 59, 999), Qt::OffsetFromUTC, -7200),
        QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC),
        QDateTime(QDate(999, 3, 4), QTime(5, 6, 7, 8), Qt::UTC),
        QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59, 999), Qt::UTC),
        QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC),
        QDateTime(QDate(10000, 1, 1), QTime(0, 0), Qt::UTC),  // beyond four digits: Qt's own writer
        QDateTime(QDate(-3, 1, 1), QTime(0, 0), Qt::UTC),
        QDateTime(),
    };
    for (const QDateTime &date : dates) {
        const QString expected = date.toUTC().toString(Qt::ISODateWithMs);
        EXPECT_EQ(formatDate(date), expected) << expected.toStdString();
        // The QString form and the std::string form are made by separate functions, so both are
        // held to the same answer.
        EXPECT_EQ(jsonDate(date), toStdString(expected)) << expected.toStdString();
    }
}

// The sealed parts are decoded from base64 into bytes on reading, while an attachment's keys stay
// as the base64 text they came in.
TEST(MessageTest, WritingAndReadingBackGivesTheSameRecord) {
    const Message message = Message::fromJson(fullMessage());
    EXPECT_EQ(message.e2eeState, E2EEState::open);
    EXPECT_EQ(message.e2ee->ciphertext, "cipher");
    EXPECT_EQ(message.e2ee->legacyHash, "hash");
    EXPECT_EQ(message.attachments[0].thumbnailKey, u"dGh1bWI="_s);
    EXPECT_EQ(message.reactions[0].userIds, (QList<qint64>{9, 11}));

    const Json written = message.toJson();
    EXPECT_EQ(Message::fromJson(written), message);
    // Comparing the JSON as well as the records catches a field that is lost on the way but that
    // record equality doesn't look at.
    EXPECT_EQ(Message::fromJson(written).toJson(), written);

    // The full record is an open one and has no e2ee_lost_by, so a lost message needs its own
    // round trip to cover that key.
    Json lost = fullMessage();
    lost["e2ee_state"] = "lost";
    lost["e2ee_lost_by"] = 9;
    const Message lostMessage = Message::fromJson(lost);
    EXPECT_EQ(Message::fromJson(lostMessage.toJson()), lostMessage);
}

// The fields few messages carry are held apart and shared between copies:
// a copy is still a value of its own, and equality looks at the content.
TEST(MessageTest, RareFieldsAreValuesOfEachCopy) {
    const Message original = Message::fromJson(fullMessage());
    Message copy = original;
    EXPECT_EQ(copy, original);

    // The copy is changed through setters and also through direct access to the payload. Each of
    // these must part the copy from the original before writing; otherwise the checks on the
    // original below would see 41, 12 or "other".
    copy.setReplyToId(41);
    copy.setEditedAt(std::nullopt);
    copy.setDeletedAt(utc(2026, 1, 15, 11, 0));
    copy.setExpiresAt(std::nullopt);
    copy.e2ee->migratedBy = 12;
    copy.e2ee->legacyHash = QByteArray("other");
    EXPECT_EQ(original.replyToId(), 40);
    EXPECT_EQ(original.editedAt(), utc(2026, 1, 15, 8, 5));
    EXPECT_FALSE(original.deletedAt());
    EXPECT_EQ(original.expiresAt(), utc(2026, 1, 16, 10, 0));
    EXPECT_EQ(original.e2ee->migratedBy, 8);
    EXPECT_EQ(original.e2ee->legacyHash, "hash");
    EXPECT_EQ(copy.replyToId(), std::optional<qint64>(41));
    EXPECT_EQ(copy.editedAt(), std::nullopt);
    EXPECT_NE(copy, original);

    // Equal content held apart compares equal; a value that is there, even
    // an invalid date, is not the same as none.
    Message rebuilt = copy;
    // Sets the values already there, through an optional and through a temporary date, so the
    // content is equal whether or not the storage is still shared.
    rebuilt.setReplyToId(std::optional<qint64>(41));
    rebuilt.setDeletedAt(QDateTime(utc(2026, 1, 15, 11, 0)));
    EXPECT_EQ(rebuilt, copy);
    rebuilt.setEditedAt(QDateTime());
    EXPECT_NE(rebuilt, copy);

    // The getters return optionals by their usual rules: an absent date gives the fallback from
    // value_or, and value() throws.
    const std::optional<QDateTime> deleted = copy.deletedAt();
    EXPECT_EQ(deleted, utc(2026, 1, 15, 11, 0));
    EXPECT_EQ(copy.expiresAt().value_or(utc(2000, 1, 1, 0, 0)), utc(2000, 1, 1, 0, 0));
    EXPECT_THROW((void)copy.editedAt().value(), std::bad_optional_access);
}

// A client id is held inside the record when it is short Latin-1, else on
// the heap; either way it reads, copies and compares as the text it is.
TEST(MessageTest, ClientIdsReadAsTheirTextHoweverHeld) {
    // The two numeric ids are 27 and 28 characters long, to straddle a change of storage. "café-1"
    // fits Latin-1 but isn't ASCII, the Japanese one doesn't fit Latin-1, and the emoji takes two
    // UTF-16 units. The empty text is an id that is present, not a missing one.
    const QString texts[] = {u""_s, u"1767225600000000-2147483646"_s, u"1767225600000000-21474836460"_s,
                             u"café-1"_s, u"日本-1"_s, u"👍"_s};
    for (const QString &text : texts) {
        const std::string shown = text.toStdString();
        Json json = minimalMessage();
        json["client_id"] = text.toStdString();
        const Message read = Message::fromJson(json);
        Message assigned = read;
        assigned.clientId = text;
        // An id read from JSON and one assigned from a QString arrive by different paths, and both
        // must compare equal and survive a round trip.
        for (const Message &message : {read, assigned}) {
            ASSERT_TRUE(message.clientId) << shown;
            EXPECT_EQ(*message.clientId, text) << shown;
            EXPECT_EQ(message.clientId, read.clientId) << shown;
            EXPECT_EQ(Message::fromJson(message.toJson()), message) << shown;
        }
        EXPECT_EQ(assigned.clientId, text) << shown;
        EXPECT_EQ(std::optional<QString>(assigned.clientId), text) << shown;

        // Runs copy, append, move, assignment and reset in turn. The added "x" makes the
        // 27-character id 28 long, so the storage may change form between assignments.
        Message other = assigned;
        other.clientId = text + u"x"_s;
        EXPECT_NE(other.clientId, assigned.clientId) << shown;
        EXPECT_NE(other.clientId, text) << shown;
        Message moved = std::move(other);
        EXPECT_EQ(moved.clientId, text + u"x"_s) << shown;
        other = moved;
        EXPECT_EQ(other.clientId, moved.clientId) << shown;
        // Clearing one record must not free or empty the id that moved still holds, and no id must
        // stay distinct from an empty id.
        other.clientId = std::nullopt;
        EXPECT_EQ(other.clientId, std::nullopt);
        EXPECT_NE(other.clientId, u""_s);
        EXPECT_EQ(moved.clientId, text + u"x"_s) << shown;
    }
    EXPECT_EQ(Message().clientId.value_or(u"none"_s), u"none"_s);
    EXPECT_THROW((void)Message().clientId.value(), std::bad_optional_access);
}

// A text is held as UTF-8 and reads as the QString it was read or assigned
// as; bytes that are not UTF-8 read as QString::fromUtf8 reads them, and a
// lone surrogate assigned reads as QString::toUtf8 writes it, as every
// written form has it.
TEST(MessageTest, TextsReadAsTheQStringTheyStandFor) {
    // Includes a letter followed by a combining accent, emoji joined into one sign, right-to-left
    // text and a trailing U+FEFF, so any normalising, trimming or dropping of marks would show.
    const QString mixed = u"é ß ✓ 日本語 مرحبا e\u0301 👩‍👩‍👧 \uFEFF"_s;
    // The last two entries aren't valid UTF-8: one has a stray byte and a cut-off sequence, the
    // other the three-byte form of a surrogate, which UTF-8 doesn't allow. Reading must replace
    // them as Qt does, not refuse the message.
    const std::string read[] = {"", "Rendez-vous demain à 9 h.", mixed.toStdString(), "a\xff\xc3", "x\xed\xa0\x80"};
    // Alone, and kept with the sealed parts of a payload.
    for (const Json &base : {minimalMessage(), fullMessage()}) {
        for (const std::string &bytes : read) {
            Json json = base;
            json["text"] = bytes;
            const Message message = Message::fromJson(json);
            EXPECT_EQ(message.text, QString::fromUtf8(bytes)) << bytes;
            EXPECT_EQ(message.text.isEmpty(), bytes.empty()) << bytes;
            EXPECT_EQ(Message::fromJson(message.toJson()), message) << bytes;
        }
    }
    const QString assigned[] = {u""_s, mixed, QString(QChar(0xD800)) + u"x"_s};
    for (const QString &text : assigned) {
        Message message = Message::fromJson(minimalMessage());
        message.text = text;
        // Only the last text, a high surrogate followed by "x", is invalid UTF-16, so it alone is
        // expected to come back changed.
        EXPECT_EQ(QString(message.text), text.isValidUtf16() ? text : QString::fromUtf8(text.toUtf8()));
        EXPECT_EQ(message.text.toUtf8(), text.toUtf8());
        EXPECT_EQ(Message::fromJson(message.toJson()), message);
    }
}

// The sealed parts of a message read share one block of memory with its
// text; each still ends in '\0' as a QByteArray does, and a change to one
// leaves the others and every copy as they were.
TEST(MessageTest, SealedPartsShareOneBlockAndChangeApart) {
    const Message original = Message::fromJson(fullMessage());
    const E2EEPayload &read = *original.e2ee;
    // The parts lie end to end, each followed by its terminator: "cipher" fills offsets 0 to 5,
    // "sig" starts at 7 and "bonjour" at 11. The checks compare addresses, so they also fail if an
    // accessor returns a fresh copy.
    EXPECT_EQ(read.signature.constData(), read.ciphertext.constData() + read.ciphertext.size() + 1);
    EXPECT_EQ(original.text.toUtf8().constData(), read.signature.constData() + read.signature.size() + 1);
    EXPECT_EQ(read.ciphertext.constData()[read.ciphertext.size()], '\0');
    EXPECT_EQ(read.signature.constData()[read.signature.size()], '\0');
    EXPECT_EQ(original.text.toUtf8().constData()[original.text.toUtf8().size()], '\0');

    Message copy = original;
    // Overwriting a byte in place would alter the original's ciphertext, and growing the signature
    // in place would run over its terminator and the first letter of the text, so each change has
    // to move to memory of its own first.
    copy.e2ee->ciphertext[0] = 'C';
    copy.e2ee->signature.append("!!");
    copy.text = u"bonsoir"_s;
    EXPECT_EQ(copy.e2ee->ciphertext, "Cipher");
    EXPECT_EQ(copy.e2ee->signature, "sig!!");
    EXPECT_EQ(copy.text, u"bonsoir"_s);
    EXPECT_EQ(read.ciphertext, "cipher");
    EXPECT_EQ(read.signature, "sig");
    EXPECT_EQ(original.text, u"bonjour"_s);

    // The payload outlives the message whose text shared its block.
    std::optional<E2EEPayload> kept;
    {
        // The message and its text are destroyed at the end of this scope, so the copied payload
        // must itself keep the shared block alive.
        const Message gone = Message::fromJson(fullMessage());
        kept = gone.e2ee;
    }
    EXPECT_EQ(kept->signature, "sig");

    // Parts in a form that only Qt's reader takes (no padding) share a block too.
    Json unpadded = fullMessage()["e2ee"];
    // "QQ" decodes to the single byte "A", so the signature begins two bytes on, after that byte
    // and its terminator.
    unpadded["ciphertext"] = "QQ";
    const E2EEPayload qtRead = E2EEPayload::fromJson(unpadded);
    EXPECT_EQ(qtRead.ciphertext, "A");
    EXPECT_EQ(qtRead.signature, "sig");
    EXPECT_EQ(qtRead.signature.constData(), qtRead.ciphertext.constData() + 2);

    // A part left alone keeps its room; growing it does not reach the other.
    E2EEPayload alone = E2EEPayload::fromJson(fullMessage()["e2ee"]);
    // With the signature dropped, the ciphertext grows from 6 to 10 bytes, past where the
    // signature lay. The result must be whole.
    alone.signature = QByteArray();
    alone.ciphertext.append("text");
    EXPECT_EQ(alone.ciphertext, "ciphertext");
    EXPECT_EQ(Message::fromJson(original.toJson()), original);
}

// A kind this client knows and any other read, copy, compare and write back
// as the text they stand for, from the service's UTF-8 or assigned.
TEST(MessageTest, KindsReadAsTheTextTheyStandFor) {
    // "Text" and "texte" are near misses of "text": matching without regard to case, or by prefix
    // only, would turn them into the known kind and lose what the service sent.
    const QString kinds[] = {u"text"_s, u"voice"_s, u"system"_s, u"alert"_s, u"file"_s,
                             u""_s,     u"sticker"_s, u"Text"_s, u"texte"_s, u"émoji 🙂"_s};
    for (const QString &kind : kinds) {
        const std::string shown = kind.toStdString();
        Json json = minimalMessage();
        json["kind"] = shown;
        const Message read = Message::fromJson(json);
        Message assigned = Message::fromJson(minimalMessage());
        assigned.kind = kind;
        // The same checks run on a kind read from JSON, one assigned from a QString and a plain
        // copy, since nothing should depend on how it was made.
        for (const MessageKind &held : {read.kind, assigned.kind, MessageKind(read.kind)}) {
            EXPECT_EQ(held.toString(), kind) << shown;
            EXPECT_EQ(held, kind) << shown;
            EXPECT_EQ(held, QStringView(kind)) << shown;
            EXPECT_EQ(held.toStdString(), shown);
            EXPECT_EQ(held.isEmpty(), kind.isEmpty()) << shown;
            EXPECT_EQ(held, read.kind) << shown;
        }
        EXPECT_EQ(read, assigned) << shown;
        EXPECT_EQ(read.toJson()["kind"], shown);
        EXPECT_EQ(Message::fromJson(read.toJson()), read) << shown;
        EXPECT_EQ(read.isSystem(), kind == u"system"_s) << shown;
        EXPECT_EQ(read.isAlert(), kind == QLatin1String("alert")) << shown;
        EXPECT_EQ(read.kind != u"voice", kind != u"voice"_s) << shown;

        // A copy changed leaves the one it came from as it was.
        MessageKind changed = read.kind;
        changed = u"voice"_s;
        EXPECT_EQ(changed, u"voice");
        EXPECT_EQ(read.kind, kind) << shown;
        MessageKind moved = std::move(changed);
        EXPECT_EQ(moved, QLatin1String("voice"));
    }
}

// Reactions are held in one block a message, and read, copy, compare and
// write back as the list of emoji and users they stand for.
TEST(MessageTest, ReactionsReadAsTheListTheyStandFor) {
    // Covers a reaction with no users, a negative id, a fraction that is cut to 2, and
    // 9007199254740993, which is 2 to the 53rd plus 1: passing through a double would turn it into
    // a neighbouring number.
    Json json = minimalMessage();
    json["reactions"] = Json::parse(R"([{"emoji": "👍", "user_ids": [9, 11]}, {"emoji": "🏳️‍🌈", "user_ids": []},
                                        {"emoji": "x", "user_ids": [-4, 9007199254740993, 2.9]}])");
    const Message message = Message::fromJson(json);
    const QList<Reaction> expected = {
        {u"👍"_s, {9, 11}}, {u"🏳️‍🌈"_s, {}}, {u"x"_s, {-4, 9007199254740993, 2}}};
    EXPECT_EQ(message.reactions, expected);
    EXPECT_EQ(message.reactions.toList(), expected);
    ASSERT_EQ(message.reactions.size(), 3);
    EXPECT_EQ(message.reactions[2].userIds, (QList<qint64>{-4, 9007199254740993, 2}));
    EXPECT_EQ(QList<Reaction>(message.reactions.begin(), message.reactions.end()), expected);
    EXPECT_EQ(message.toJson()["reactions"], Json::parse(R"([{"emoji": "👍", "user_ids": [9, 11]},
        {"emoji": "🏳️‍🌈", "user_ids": []}, {"emoji": "x", "user_ids": [-4, 9007199254740993, 2]}])"));

    // Equality looks at the content: the same list made apart, not the same
    // users, emoji or order.
    Message copy = message;
    EXPECT_EQ(copy.reactions, message.reactions);
    EXPECT_EQ(ReactionList(expected), message.reactions);
    // The variants differ in turn by a missing entry, the order, one user and one emoji. The last
    // has the same emoji and the same users 9 and 11 in the same order, but 11 belongs to the
    // second emoji, so equality must also compare where each user list ends.
    for (const QList<Reaction> &other : {QList<Reaction>{expected[0], expected[1]},
                                         QList<Reaction>{expected[1], expected[0], expected[2]},
                                         QList<Reaction>{{u"👍"_s, {9, 12}}, expected[1], expected[2]},
                                         QList<Reaction>{{u"👎"_s, {9, 11}}, expected[1], expected[2]},
                                         QList<Reaction>{{u"👍"_s, {9}}, {u"🏳️‍🌈"_s, {11}}, expected[2]}})
        EXPECT_NE(ReactionList(other), message.reactions);

    // A copy given new reactions leaves the original as it was.
    copy.reactions = {{u"🎉"_s, {1}}};
    EXPECT_EQ(message.reactions, expected);
    // An emptied list is written as an empty array, not left out, and equals a default list.
    copy.reactions = {};
    EXPECT_TRUE(copy.reactions.isEmpty());
    EXPECT_EQ(copy.reactions, QList<Reaction>{});
    EXPECT_EQ(copy.toJson()["reactions"], Json::array());
    // Keeps the list to a single pointer inside each message, so a message without reactions pays
    // no more than that.
    EXPECT_EQ(sizeof(ReactionList), sizeof(void *));

    // The emoji of every message share one text.
    const Message other = Message::fromJson(json);
    // Two messages read separately must return the very same characters in memory, not just equal
    // ones.
    EXPECT_EQ(other.reactions.emojiAt(0).constData(), message.reactions.emojiAt(0).constData());
}

// The send state and the waiting flag belong to this device. After a round trip a failed message
// reads as sent, so code that stores messages through toJson has to keep these fields by other
// means.
TEST(MessageTest, LocalSendFieldsNeverTravel) {
    Message message = Message::fromJson(fullMessage());
    message.sendState = SendState::failed;
    message.waiting = true;
    const Json written = message.toJson();
    for (const char *key : {"send_state", "sendState", "send_error", "waiting"})
        EXPECT_FALSE(written.contains(key)) << key;
    EXPECT_EQ(Message::fromJson(written).sendState, SendState::sent);
}

TEST(MessageTest, EndToEndStateFollowsThePayload) {
    struct Case {
        const char *payload;  // nullptr: no "e2ee"
        const char *state;    // nullptr: no "e2ee_state"
        E2EEState expected;
    };
    // Empty ciphertext and signature are still a payload: what counts is that the key is there,
    // not that it holds any bytes.
    const char *payload = R"({"epoch": 1, "device_id": 2, "ciphertext": "", "signature": ""})";
    // With a payload, a missing or unknown state falls back to pending; without one, the state is
    // none even if the record says "open".
    for (const Case &c : {Case{payload, nullptr, E2EEState::pending}, Case{payload, "open", E2EEState::open},
                          Case{payload, "lost", E2EEState::lost}, Case{payload, "sealed", E2EEState::pending},
                          Case{nullptr, "open", E2EEState::none}}) {
        Json json = minimalMessage();
        if (c.payload)
            json["e2ee"] = Json::parse(c.payload);
        if (c.state)
            json["e2ee_state"] = c.state;
        const Message message = Message::fromJson(json);
        EXPECT_EQ(message.e2eeState, c.expected) << (c.state ? c.state : "(none)");
        // The state is written whenever there is a payload, even if the record read had none, and
        // is left out otherwise.
        EXPECT_EQ(message.toJson().contains("e2ee_state"), c.payload != nullptr);
        EXPECT_EQ(message.toJson().contains("e2ee"), c.payload != nullptr);
    }
}

TEST(MessageTest, MalformedRecordsFailNamingTheKey) {
    struct Case {
        // The key the error must name is the innermost one at fault: a bad id inside an attachment
        // is reported as "id", but an array element that isn't an object has no key of its own and
        // is reported under "attachments".
        const char *key;
        std::function<void(Json &)> spoil;
    };
    const Case cases[] = {
        {"id", [](Json &j) { j["id"] = "12"; }},
        {"id", [](Json &j) { j["id"] = 12.5; }},
        {"id", [](Json &j) { j["id"] = 12.0; }},
        {"id", [](Json &j) { j["id"] = nullptr; }},
        {"conversation_id", [](Json &j) { j.erase("conversation_id"); }},
        {"kind", [](Json &j) { j.erase("kind"); }},
        {"text", [](Json &j) { j["text"] = 5; }},
        {"client_id", [](Json &j) { j["client_id"] = 5; }},
        {"sender_id", [](Json &j) { j["sender_id"] = "9"; }},
        {"sender_id", [](Json &j) { j["sender_id"] = 1e30; }},
        {"seq", [](Json &j) { j["seq"] = true; }},
        {"forwarded", [](Json &j) { j["forwarded"] = "yes"; }},
        {"created_at", [](Json &j) { j.erase("created_at"); }},
        {"created_at", [](Json &j) { j["created_at"] = "yesterday"; }},
        {"edited_at", [](Json &j) { j["edited_at"] = 1700000000; }},
        {"attachments", [](Json &j) { j["attachments"] = Json::object(); }},
        {"id", [](Json &j) { j["attachments"] = Json::parse(R"([{"id": "a"}])"); }},
        {"attachments", [](Json &j) { j["attachments"] = Json::parse(R"([5])"); }},
        {"emoji", [](Json &j) { j["reactions"] = Json::parse(R"([{"user_ids": [1]}])"); }},
        {"user_ids", [](Json &j) { j["reactions"] = Json::parse(R"([{"emoji": "x", "user_ids": ["1"]}])"); }},
        {"ciphertext",
         [](Json &j) { j["e2ee"] = Json::parse(R"({"epoch": 1, "device_id": 2, "ciphertext": "%%", "signature": ""})"); }},
        {"ciphertext", [](Json &j) {
             // Four characters make a whole base64 group, so the length is right and only the
             // characters are wrong, unlike the two-character case before it.
             j["e2ee"] = Json::parse(R"({"epoch": 1, "device_id": 2, "ciphertext": "%%%%", "signature": "c2ln"})");
         }},
        {"signature", [](Json &j) {
             // The ciphertext is valid here and just the last character of the signature is bad,
             // so the error must name the second part and not the first.
             j["e2ee"] = Json::parse(R"({"epoch": 1, "device_id": 2, "ciphertext": "Y2lw", "signature": "c2l%"})");
         }},
        {"signature", [](Json &j) { j["e2ee"] = Json::parse(R"({"epoch": 1, "device_id": 2, "ciphertext": ""})"); }},
        {"epoch", [](Json &j) { j["e2ee"] = Json::parse(R"({"device_id": 2, "ciphertext": "", "signature": ""})"); }},
    };
    for (const Case &c : cases) {
        // Each case starts from a fresh valid record, so it holds one fault and an earlier case
        // can't cause the refusal.
        Json json = minimalMessage();
        c.spoil(json);
        expectRefused(readAs<Message>, json, c.key);
    }
    // A record that isn't an object has no key to blame, so only the exception type is checked.
    EXPECT_THROW(Message::fromJson(Json::array()), FormatException);
}

TEST(MessageTest, SystemTextMayComeAsAJsonDocument) {
    Json json = minimalMessage();
    json["kind"] = "system";
    json["text"] = Json::parse(R"({"event": "member_added", "user_id": 3})");
    const Message message = Message::fromJson(json);
    // The object is kept as JSON text. It is parsed again before comparing, so spacing and key
    // order in that text don't matter.
    EXPECT_EQ(Json::parse(message.text.toStdString()), json["text"]);
    EXPECT_TRUE(message.isSystem());
}

TEST(MessageTest, WithContentReplacesTheContentAndClearsLocalState) {
    Message message = Message::fromJson(fullMessage());
    message.waiting = true;
    message.setSendError(std::make_exception_ptr(std::runtime_error("boom")));
    const QList<AttachmentRef> attachments{AttachmentRef{.id = 77}};

    // The last argument, 9, says by whom the content was lost. It is dropped here because the
    // state is failed, and kept in the call with the lost state at the end.
    const Message failed = message.withContent(E2EEState::failed, attachments, u"secret"_s, 9);
    EXPECT_EQ(failed.e2eeState, E2EEState::failed);
    EXPECT_FALSE(failed.e2eeLostBy());
    EXPECT_EQ(failed.text, u"secret"_s);
    EXPECT_EQ(failed.attachments, attachments);
    EXPECT_FALSE(failed.waiting);
    EXPECT_FALSE(failed.sendError());
    // The sealed payload and the identity of the message are carried over; what withContent
    // replaces is the readable content and the state.
    EXPECT_EQ(failed.e2ee, message.e2ee);
    EXPECT_EQ(failed.id, message.id);

    EXPECT_EQ(message.withContent(E2EEState::lost, {}, {}, 9).e2eeLostBy(), 9);
}

TEST(MessageTest, ReadabilityAndExpiry) {
    Json json = fullMessage();
    json["e2ee_state"] = "pending";
    const Message pending = Message::fromJson(json);
    EXPECT_TRUE(pending.e2eeUnreadable());
    EXPECT_FALSE(Message::fromJson(fullMessage()).e2eeUnreadable());
    // Deletion wins over the state: a message still pending isn't reported as unreadable once it
    // has a deletion date.
    json["deleted_at"] = "2026-01-15T11:00:00Z";
    EXPECT_FALSE(Message::fromJson(json).e2eeUnreadable());

    const QDateTime expiry = *pending.expiresAt();
    // The limit is inclusive: a message is expired at the very millisecond of its expiry and not
    // one millisecond before. One without an expiry date isn't expired.
    EXPECT_TRUE(pending.isExpired(expiry));
    EXPECT_FALSE(pending.isExpired(expiry.addMSecs(-1)));
    EXPECT_FALSE(Message::fromJson(minimalMessage()).isExpired(expiry));
}

TEST(AttachmentRefTest, DefaultsWaveformAndOmittedKeys) {
    // A null name counts as absent and takes the default. Waveform values are held within 0 to 31,
    // fractions are cut and non-numbers are skipped, so -3, 40, "x" and 12.7 give 0, 31 and 12. A
    // waveform that isn't an array reads as empty instead of failing.
    const AttachmentRef attachment =
        AttachmentRef::fromJson(Json::parse(R"({"id": 3, "name": null, "wave": [-3, 40, "x", 12.7]})"));
    EXPECT_EQ(attachment.name, u"fichier"_s);
    EXPECT_EQ(attachment.mime, u"application/octet-stream"_s);
    EXPECT_EQ(attachment.wave, (QList<int>{0, 31, 12}));
    EXPECT_TRUE(AttachmentRef::fromJson(Json::parse(R"({"id": 3, "wave": "loud"})")).wave.isEmpty());

    const Json written = AttachmentRef{.id = 3}.toJson();
    for (const char *key : {"wave", "key", "thumbnail_key"})
        EXPECT_FALSE(written.contains(key)) << key;
    // Leaving empty keys out loses nothing, because reading fills in the same defaults that a new
    // attachment has.
    EXPECT_EQ(AttachmentRef::fromJson(written), AttachmentRef{.id = 3});
}

TEST(AdminAlertTest, PicksTheLanguageThenFrenchThenTheFirstEntry) {
    // The alert has neither the Italian asked for nor French, so its only entry is used. It also
    // has no state, which then reads as "info".
    const QString onlyGerman =
        uR"({"event": "admin_alert", "kind": "maintenance", "texts": {"de": {"title": "Wartung", "body": "Heute"}}})"_s;
    const auto alert = AdminAlert::parse(onlyGerman, u"it"_s);
    ASSERT_TRUE(alert);
    EXPECT_EQ(*alert, (AdminAlert{u"maintenance"_s, u"info"_s, u"Wartung"_s, u"Heute"_s}));

    // English comes first in the document, yet French wins for an Italian reader, so the fallback
    // to the first entry applies only when French is missing too. A missing body reads as an empty
    // text.
    const QString both = uR"({"event": "admin_alert", "state": "warning",
        "texts": {"en": {"title": "Hello"}, "fr": {"title": "Bonjour"}}})"_s;
    EXPECT_EQ(AdminAlert::parse(both, u"it"_s)->title, u"Bonjour"_s);
    EXPECT_EQ(AdminAlert::parse(both, u"en"_s)->title, u"Hello"_s);
    EXPECT_EQ(AdminAlert::parse(both, u"en"_s)->body, u""_s);
    EXPECT_EQ(AdminAlert::parse(both, u"en"_s)->state, u"warning"_s);
}

TEST(AdminAlertTest, AnythingButAnAlertGivesNone) {
    // Parsing reports these by returning none instead of throwing, even for text that isn't JSON
    // at all. A field of the wrong type, such as a numeric kind or title, rejects the whole alert.
    for (const QString &text : {u"{}"_s, u"not json"_s, u"[1]"_s,
                                uR"({"event": "other", "texts": {"fr": {}}})"_s,
                                uR"({"event": "admin_alert"})"_s,
                                uR"({"event": "admin_alert", "texts": {}})"_s,
                                uR"({"event": "admin_alert", "texts": {"fr": "x"}})"_s,
                                uR"({"event": "admin_alert", "kind": 3, "texts": {"fr": {}}})"_s,
                                uR"({"event": "admin_alert", "texts": {"fr": {"title": 1}}})"_s})
        EXPECT_FALSE(AdminAlert::parse(text, u"fr"_s)) << text.toStdString();

    // The text alone is a valid alert, but the message's kind must be "alert" too, so a user who
    // types the same JSON into a plain message doesn't produce one.
    Json json = minimalMessage();
    json["text"] = R"({"event": "admin_alert", "texts": {"fr": {"title": "T"}}})";
    EXPECT_FALSE(Message::fromJson(json).alert(u"fr"_s));
    json["kind"] = "alert";
    EXPECT_EQ(Message::fromJson(json).alert(u"fr"_s)->title, u"T"_s);
}

TEST(AdminAlertTest, LineLinkAndBodyText) {
    // A last line that is wholly an https address becomes the link and is taken out of the body
    // together with the line break before it. With no title, line() falls back to the remaining
    // body.
    const AdminAlert linked{{}, {}, {}, u"Read more\nhttps://status.example/x?a=1"_s};
    EXPECT_EQ(linked.link(), u"https://status.example/x?a=1"_s);
    EXPECT_EQ(linked.bodyText(), u"Read more"_s);
    EXPECT_EQ(linked.line(), u"Read more"_s);

    // When the address is the whole body, nothing is left to show as body text, and line() gives
    // the title.
    const AdminAlert onlyLink{{}, {}, u"Title"_s, u"https://a.example"_s};
    EXPECT_EQ(onlyLink.link(), u"https://a.example"_s);
    EXPECT_EQ(onlyLink.bodyText(), u""_s);
    EXPECT_EQ(onlyLink.line(), u"Title"_s);

    // None of these ends in a line that is just an https address: words follow it, a final line
    // break leaves an empty last line, or the address sits inside a sentence. The body must then
    // stay whole.
    for (const QString &body : {u"Read\nhttps://a.example then more"_s, u"Read\nhttps://a.example\n"_s,
                                u"Read http://a.example"_s, u"Read https://a.example"_s}) {
        const AdminAlert alert{{}, {}, {}, body};
        EXPECT_FALSE(alert.link()) << body.toStdString();
        EXPECT_EQ(alert.bodyText(), body);
    }
}
