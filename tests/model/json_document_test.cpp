#include "api/conversation.h"
#include "api/json.h"
#include "api/json_document.h"
#include "api/json_read.h"
#include "api/message.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace {

// What reading a text gave: the record, or the failure's text.
template <typename Record>
using Outcome = std::variant<Record, std::string>;

template <typename Record>
Outcome<Record> readFromTree(const QByteArray &text) {
    try {
        const Json tree = parseJson(text);
        return Record::fromJson(tree);
    } catch (const FormatException &error) {
        return std::string("refused: ") + error.what();
    } catch (const std::exception &) {
        return std::string("not JSON");
    }
}

template <typename Record>
Outcome<Record> readFromDocument(const QByteArray &text) {
    try {
        const JsonDocument document(text);
        return Record::fromJson(document.root());
    } catch (const FormatException &error) {
        return std::string("refused: ") + error.what();
    } catch (const std::exception &) {
        return std::string("not JSON");
    }
}

const char *const messageHead = R"("conversation_id": 3, "kind": "text", "created_at": "2026-01-15T10:00:00Z")";

QByteArray messageWith(const char *fields) { return QByteArray("{") + messageHead + ", " + fields + "}"; }

}  // namespace

TEST(JsonDocumentTest, MessagesReadAlikeFromADocumentAndFromATree) {
    const QByteArray texts[] = {
        messageWith(R"("id": 42, "sender_id": 9, "client_id": "1700000000000000-77", "text": "caf\u00e9 \"noir\"\n ✓",
            "attachments": [{"id": 5, "name": "photo.jpg", "size": 1024.9, "thumbnail_id": 6, "wave": [1, 2.5, 40, -3, "x"],
                             "key": "a2V5", "thumbnail_key": "dGh1bWI="}],
            "reply_to_id": -2.7, "forwarded": true, "reactions": [{"emoji": "👍", "user_ids": [9, 11.0]}],
            "edited_at": "2026-01-15T10:05:00.123999+02:00", "deleted_at": null, "expires_at": "2026-01-16T10:00:00Z",
            "seq": 17, "e2ee": {"epoch": 2, "device_id": 4, "version": 1, "ciphertext": "Y2lwaGVy",
            "signature": "c2ln", "migrated_by": 8, "legacy_hash": "aGFzaA=="}, "e2ee_state": "lost", "e2ee_lost_by": 9)"),
        // A document as the text of a system message comes out as a tree writes it.
        messageWith(R"("id": 1, "text": {"event": "member_added", "n": [1.5, -0.0, 1e5, 18446744073709551615],
            "s": "\u001f\t/\u00e9"})"),
        // The last of a key given twice wins.
        messageWith(R"("id": 1, "seq": 4, "seq": 5, "text": "a", "text": "b")"),
        // Integers beyond 64 bits: the document falls back to the tree's reading.
        messageWith(R"("id": 1, "seq": 123456789012345678901234567890)"),
        messageWith(R"("id": 1, "seq": 9223372036854775808)"),
        messageWith(R"("id": 9223372036854775807, "seq": -9223372036854775808)"),
        messageWith(R"("id": 1.0)"),
        messageWith(R"("id": 1, "e2ee": {"epoch": 1, "device_id": 2, "ciphertext": "%%", "signature": ""})"),
        messageWith(R"("id": 1, "attachments": [null])"),
        messageWith(R"("id": 1, "reactions": {"emoji": "x"})"),
        QByteArray(R"([1, 2])"),
        QByteArray(R"({"id": 1,})"),
        QByteArray("{\"id\": 1, \"text\": \"\xff\"}"),
        QByteArray(""),
    };
    for (const QByteArray &text : texts) {
        const Outcome<Message> fromTree = readFromTree<Message>(text);
        EXPECT_EQ(readFromDocument<Message>(text), fromTree) << text.toStdString();
    }
}

TEST(JsonDocumentTest, ConversationsReadAlikeFromADocumentAndFromATree) {
    const QByteArray texts[] = {
        R"({"id": 5, "kind": "group", "title": "Équipe", "e2ee": true, "key_epoch": 3.9, "created_at": "2026-01-02T10:00:00Z",
            "members": [{"user_id": 1, "display_name": "Alice", "joined_at": "2026-01-02T10:00:00Z", "badge": "★",
                         "last_read_message_id": 40, "left_at": null},
                        {"user_id": 2, "role": "admin", "joined_at": "2026-01-03T10:00:00+01:00", "left_at": "2026-02-01T00:00:00Z"}]})",
        R"({"id": 5, "kind": "group", "created_at": "2026-01-02T10:00:00Z", "members": [{"user_id": "1"}]})",
        R"({"id": 5, "kind": "group", "created_at": "2026-01-02T10:00:00Z", "e2ee": 1})",
    };
    for (const QByteArray &text : texts) {
        const Outcome<Conversation> fromTree = readFromTree<Conversation>(text);
        EXPECT_EQ(readFromDocument<Conversation>(text), fromTree) << text.toStdString();
    }
}

TEST(JsonDocumentTest, NodesOfADocumentTellMissingFromNull) {
    const JsonDocument document(R"({"a": null, "b": [null, 1], "c": {}})");
    const JsonNode root = document.root();
    EXPECT_FALSE(root.find("a"));
    EXPECT_FALSE(root.find("z"));
    EXPECT_FALSE(root.find("b").find("a"));
    QList<bool> nulls;
    for (const JsonNode element : root.find("b").elements())
        nulls.append(element.isNull());
    EXPECT_EQ(nulls, (QList<bool>{true, false}));
    EXPECT_TRUE(root.find("c").elements().empty());
    EXPECT_TRUE(root.find("c").isObject());
}

// Many keys read in one pass over an object give what a search for each gives:
// from a document and from a tree, whatever the members' order, with keys
// given twice, nulls, keys the object lacks and members nobody asked for.
TEST(JsonDocumentTest, KeysFoundInOnePassAreTheKeysFoundOneByOne) {
    constexpr std::array<std::string_view, 5> keys = {"a", "b", "c", "ab", ""};
    const QByteArray texts[] = {
        R"({"a": 1, "b": "x", "c": [1], "ab": {"a": 2}, "": true})",
        R"({"": 0, "ab": 5, "c": null, "b": 2, "a": 1})",
        R"({"a": 1, "zz": 3, "a": 2, "b": 4, "b": null, "c": null, "c": 6})",
        R"({"abc": 1, "A": 2, "b ": 3})",
        R"({})",
        R"([1, 2])",
        R"("a")",
    };
    for (const QByteArray &text : texts) {
        const JsonDocument document(text);
        const Json tree = parseJson(text);
        for (const JsonNode object : {document.root(), JsonNode(tree)}) {
            std::array<JsonNode, keys.size()> found;
            object.findEach(keys, found);
            for (std::size_t i = 0; i < keys.size(); ++i) {
                const JsonNode one = object.find(keys[i]);
                EXPECT_EQ(bool(found[i]), bool(one)) << text.toStdString() << " key " << keys[i];
                EXPECT_EQ(found[i].dump(), one.dump()) << text.toStdString() << " key " << keys[i];
            }
        }
    }
}

TEST(JsonDocumentTest, KeysOfEverySizeFoundOnlyByThemselves) {
    // Keys of 1 to 20 bytes, each given first, then keys that differ from it
    // in its first, middle or last byte or by one more byte: a near miss taken
    // for the key would win over it, being later.
    constexpr std::string_view letters = "abcdefghijklmnopqrst";
    std::array<std::string_view, letters.size()> keys;
    std::string text = "{";
    std::string nearMisses;
    for (std::size_t size = 1; size <= letters.size(); ++size) {
        const std::string key(letters.substr(0, size));
        keys[size - 1] = letters.substr(0, size);
        text += "\"" + key + "\": " + std::to_string(size) + ", ";
        for (const std::size_t at : {std::size_t(0), size / 2, size - 1}) {
            std::string near = key;
            near[at] = '#';
            nearMisses += "\"" + near + "\": 0, ";
        }
        nearMisses += "\"" + key + "#\": 0, ";
    }
    text += nearMisses + "\"\": 0}";
    const QByteArray utf8 = QByteArray::fromStdString(text);
    const JsonDocument document(utf8);
    const Json tree = parseJson(utf8);
    for (const JsonNode object : {document.root(), JsonNode(tree)}) {
        std::array<JsonNode, keys.size()> found;
        object.findEach(keys, found);
        for (std::size_t i = 0; i < keys.size(); ++i)
            EXPECT_EQ(found[i].truncated(), std::optional<qint64>(i + 1)) << keys[i];
    }
}

// Documents of one thread share the parsers that they leave behind: each keeps
// its own values while others are parsed beside it and after it, whatever
// their sizes, and whether or not a parse before it failed.
TEST(JsonDocumentTest, DocumentsParsedOneAfterAnotherKeepTheirOwnValues) {
    const auto large = [](int n) {
        QByteArray text = "[";
        for (int i = 0; i < n; ++i)
            text += QByteArray::number(i) + ",";
        return text + "-1]";
    };
    const auto first = std::make_unique<JsonDocument>(R"({"a": "first"})");
    {
        const JsonDocument beside(R"({"a": "beside"})");
        EXPECT_EQ(beside.root().find("a").text(), "beside");
        EXPECT_EQ(first->root().find("a").text(), "first");
    }
    const auto big = std::make_unique<JsonDocument>(large(200000));
    EXPECT_EQ(big->root().elements().size(), 200001u);
    EXPECT_THROW(JsonDocument("[1, 2"), std::exception);
    const JsonDocument after(R"({"a": "after"})");
    EXPECT_EQ(after.root().find("a").text(), "after");
    EXPECT_EQ(first->root().find("a").text(), "first");
    EXPECT_EQ(big->root().elements().size(), 200001u);
}

// A text with room after its end is parsed where it is: whatever that room
// holds never reaches the values, and a text cut short still fails.
TEST(JsonDocumentTest, TextsReadAloneWhateverFollowsThem) {
    struct Case {
        const char *text;
        const char *after;
        const char *read;
    };
    const Case cases[] = {
        {"[1, 2]", ", 3]", "[1,2]"},
        {"12", "34", "12"},
        {R"({"a": "x"})", R"(, "b": 1})", R"({"a":"x"})"},
        {"[1, 2", "]", "not JSON"},
        {R"({"a": "x)", R"("})", "not JSON"},
    };
    const auto read = [](const QByteArray &bytes) -> std::string {
        try {
            return JsonDocument(bytes).root().dump();
        } catch (const std::exception &) {
            return "not JSON";
        }
    };
    for (const Case &c : cases) {
        QByteArray roomy = QByteArray(c.text) + c.after + QByteArray(80, ' ');
        roomy.truncate(qsizetype(std::strlen(c.text)));
        ASSERT_GE(roomy.capacity() - roomy.size(), 64) << c.text;
        EXPECT_EQ(read(roomy), c.read) << c.text;
        EXPECT_EQ(read(QByteArray(c.text)), c.read) << c.text;
    }
}
