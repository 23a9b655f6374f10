/*
 * Checks that message JSON written directly as text equals what building a Json tree and dumping
 * it gives. One table of messages, from bare to extreme, feeds two tests: the first writes each
 * message alone through writeMessage(), the second passes the whole list to conversationEntry(),
 * which also has to leave out pending and expired messages. A case added to the table is thus
 * covered by both, but one that expires before the second test's date takes no part in its
 * expected list.
 */
#include "api/json.h"
#include "api/json_text.h"
#include "api/message_text.h"
#include "state/stored_account.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Built in UTC, so the expected text does not depend on the time zone of the machine.
QDateTime utcDate(int year, int month, int day, int hour, int minute, int second = 0, int ms = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms), Qt::UTC);
}

// Fields not set here keep their defaults. Stored messages have a positive id; a negative one
// stands for a message still pending.
Message plainMessage(qint64 id) {
    Message message;
    message.id = id;
    message.conversationId = 3;
    message.kind = u"text"_s;
    message.createdAt = utcDate(2026, 1, 15, 10, 0);
    return message;
}

// Every control character, the quote and backslash, and what is never escaped.
QString escapedText() {
    QString text;
    // Covers the 32 characters U+0000 to U+001F. Appending them one by one keeps the NUL inside
    // the string.
    for (char16_t c = 0; c < 0x20; ++c)
        text.append(QChar(c));
    // The space ends the \x7f escape: without it the "e" of "end" would be taken as another
    // hexadecimal digit.
    return text + u"\"\\/\x7f end"_s;
}

struct WrittenCase {
    const char *name;
    // Builds the message anew at each call, so one test cannot alter what the other compares.
    std::function<Message()> make;
};

const WrittenCase writtenCases[] = {
    {"minimal", [] { return plainMessage(7); }},
    {"every field",
     [] {
         Message message = plainMessage(42);
         message.senderId = 9;
         message.clientId = u"1700000000000000-77"_s;
         message.text = u"bonjour"_s;
         AttachmentRef photo{.id = 5, .name = u"photo.jpg"_s, .mime = u"image/jpeg"_s, .size = 1024, .width = 640,
                             .height = 480, .durationMs = 0, .thumbnailId = 6, .wave = {1, 2, 31},
                             .key = u"a2V5"_s, .thumbnailKey = u"dGh1bWI="_s};
         // Only the id is set, so the same list shows a full attachment and one left at its
         // defaults.
         AttachmentRef bare{.id = 8};
         message.attachments = {photo, bare};
         message.setReplyToId(40);
         message.forwarded = true;
         message.reactions = {Reaction{u"👍"_s, {9, 11}}, Reaction{u"❤️"_s, {}}};
         message.createdAt = utcDate(2026, 1, 15, 10, 0, 0, 250);
         message.setEditedAt(utcDate(2026, 1, 15, 10, 5));
         message.setDeletedAt(utcDate(2026, 1, 15, 10, 6, 59, 999));
         // Earlier than the 1 February that the entry test uses as its present, so this message is
         // expired there.
         message.setExpiresAt(utcDate(2026, 1, 16, 10, 0));
         message.seq = 17;
         // The _ba literal keeps its full length of 8 bytes; a plain C string would end at the
         // embedded zero. The 0xff byte is not valid UTF-8 either.
         message.e2ee = E2EEPayload{.epoch = 2, .deviceId = 4, .version = 1, .ciphertext = "cipher\x00\xff"_ba,
                                    .signature = "sig", .migratedBy = 8, .legacyHash = "hash"};
         message.e2eeState = E2EEState::lost;
         message.setE2eeLostBy(9);
         return message;
     }},
    {"sealed without the optional keys",
     [] {
         Message message = plainMessage(43);
         // migratedBy and legacyHash are left unset, and the ciphertext is empty while the payload
         // itself is present.
         message.e2ee = E2EEPayload{.epoch = 1, .deviceId = 2, .version = 0, .ciphertext = {}, .signature = "s"};
         message.e2eeState = E2EEState::pending;
         return message;
     }},
    {"escaping",
     [] {
         Message message = plainMessage(44);
         message.text = escapedText();
         // The client id and the kind hold characters to escape as well, so that escaping is
         // tested beyond the message text.
         message.clientId = u"a\"b\\c\nd"_s;
         message.kind = u"te\txt"_s;
         message.attachments = {AttachmentRef{.id = 1, .name = u"a \"quoted\"\\name\u0001.txt"_s}};
         return message;
     }},
    {"unicode",
     [] {
         Message message = plainMessage(45);
         // Mixes a combining accent, emoji joined by zero-width joiners, a character that takes
         // two UTF-16 units, the separators U+2028 and U+2029, and a byte order mark.
         message.text = u"é ß ✓ 日本語 مرحبا e\u0301 👩‍👩‍👧 \U0001F600 \u2028\u2029 \uFEFF"_s;
         message.reactions = {Reaction{u"🏳️‍🌈"_s, {1}}};
         return message;
     }},
    {"a lone surrogate",
     [] {
         Message message = plainMessage(46);
         // A high surrogate and a low one kept apart by "x" form no pair and have no UTF-8
         // encoding; both writers must settle on the same bytes.
         message.text = QString(QChar(0xD800)) + u"x"_s + QChar(0xDC00);
         return message;
     }},
    {"a system message's document",
     [] {
         Message message = plainMessage(47);
         message.kind = u"system"_s;
         message.text = uR"({"type":"member_added","user_ids":[1,2],"by":{"name":"Zoé"}})"_s;
         return message;
     }},
    {"extreme numbers",
     [] {
         // These values lie beyond 2^53, so a detour through a double would round them. The
         // minimum also has no positive counterpart, which catches writers that negate first.
         Message message = plainMessage(std::numeric_limits<qint64>::max());
         message.conversationId = 1;
         message.senderId = std::numeric_limits<qint64>::min();
         message.setReplyToId(-1);
         message.seq = 0;
         message.attachments = {AttachmentRef{.id = 2, .size = std::numeric_limits<qint64>::max(), .width = -5,
                                              .wave = {0, 31, 15}}};
         message.reactions = {Reaction{u"x"_s, {std::numeric_limits<qint64>::min(), 0, 1234567890123}}};
         return message;
     }},
    {"dates in other zones and outside four-digit years",
     [] {
         Message message = plainMessage(48);
         message.createdAt = QDateTime(QDate(2026, 6, 1), QTime(23, 30, 0, 7), Qt::LocalTime);
         // 01:00 at five hours behind UTC is 06:00 UTC on the same day.
         message.setEditedAt(QDateTime(QDate(2026, 6, 1), QTime(1, 0), Qt::OffsetFromUTC, -5 * 3600));
         message.setDeletedAt(utcDate(10000, 1, 1, 0, 0));
         // Year 1 tests the padding of short years, and makes this message expired in the entry
         // test.
         message.setExpiresAt(utcDate(1, 1, 1, 0, 0));
         return message;
     }},
    {"an invalid date",
     [] {
         Message message = plainMessage(49);
         // A default QDateTime is invalid; for the edit date it is set explicitly, which is not
         // the same as leaving the field untouched.
         message.createdAt = QDateTime();
         message.setEditedAt(QDateTime());
         return message;
     }},
};

class WrittenMessage : public testing::TestWithParam<WrittenCase> {};

}  // namespace

// The text written straight is byte for byte what the tree writes, which is
// what every stored entry holds today.
TEST_P(WrittenMessage, IsTheTextTheTreeWrites) {
    const Message message = GetParam().make();
    JsonText text;
    writeMessage(text, message);
    EXPECT_EQ(text.bytes(), dumpJson(message.toJson()));
}

INSTANTIATE_TEST_SUITE_P(Records, WrittenMessage, testing::ValuesIn(writtenCases),
                         [](const testing::TestParamInfo<WrittenCase> &info) {
                             std::string name;
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names: "every field" becomes "every_field". Two case names that
                             // differ only in punctuation would collide. The cast is needed
                             // because isalnum is undefined for negative values.
                             for (const char c : std::string(info.param.name))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

// A whole entry: the stored messages in order, pending and expired ones left
// out, as the tree of the list writes it; none when nothing is left.
TEST(WrittenEntry, IsTheTextOfTheListTheTreeWrites) {
    const QDateTime now = utcDate(2026, 2, 1, 0, 0);
    QList<Message> messages;
    Json expected = Json::array();
    for (const WrittenCase &written : writtenCases) {
        messages.append(written.make());
        // Some cases expire on purpose (in year 1, or before `now`).
        if (!messages.back().isExpired(now))
            expected.push_back(messages.back().toJson());
    }
    // Ten cases less the two that expire, "every field" and the one that expires in year 1, leave
    // 8. The check keeps the comparison from passing on a nearly empty list.
    ASSERT_GE(expected.size(), 8u);
    Message pending = plainMessage(-3);
    Message expired = plainMessage(50);
    // Expiring exactly at `now` already counts as expired.
    expired.setExpiresAt(now);
    // Both go between messages that are kept, at positions 1 and 3, so a separator written for a
    // skipped message would show.
    messages.insert(1, pending);
    messages.insert(3, expired);
    EXPECT_EQ(conversationEntry(messages, now), dumpJson(expected));
    // An entry with nothing to store is no entry at all, not an empty JSON list.
    EXPECT_EQ(conversationEntry({pending, expired}, now), std::nullopt);
    EXPECT_EQ(conversationEntry({}, now), std::nullopt);
}
