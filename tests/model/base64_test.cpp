#include "api/base64.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QRandomGenerator>

#include <optional>
#include <string>
#include <string_view>

namespace {

// What Qt's strict reader gives for the text: the bytes, or none.
std::optional<QByteArray> qtDecoded(std::string_view text) {
    auto decoded = QByteArray::fromBase64Encoding(QByteArray(text.data(), qsizetype(text.size())),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? std::optional(decoded.decoded) : std::nullopt;
}

void expectReadAsQtReadsIt(std::string_view text) {
    const std::optional<QByteArray> expected = qtDecoded(text);
    const std::optional<QByteArray> read = decodeBase64(text);
    ASSERT_EQ(read.has_value(), expected.has_value()) << text;
    if (read) {
        EXPECT_EQ(read->toHex().toStdString(), expected->toHex().toStdString()) << text;
    }
}

QByteArray randomBytes(QRandomGenerator &random, int size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(random.bounded(256));
    return bytes;
}

}  // namespace

TEST(Base64Test, TextsReadAsQtsStrictReaderReadsThem) {
    const char *const texts[] = {
        "", "QQ==", "QUI=", "QUJD", "QUJDRA==", "AP8A/+/+", "++//", "Y2lwaGVy", "aGFzaA==",
        // Bits beyond the last byte are dropped, as Qt drops them.
        "QR==", "QUJ=",
        // Not whole groups: Qt's own reading (which takes a text without padding).
        "Q", "QQ", "QUI", "QQ=", "QUJDR", "QQ===",
        // Padding anywhere else, characters outside the alphabet, the URL alphabet.
        "====", "Q===", "=QQQ", "QQ=Q", "Q=Q=", "QQ==QUJD", "QU JD", "QUJD\n", "QU-_", "%%%%", "QUJ\xc3\xa9",
    };
    for (const char *text : texts)
        expectReadAsQtReadsIt(text);
}

TEST(Base64Test, RandomTextsReadAsQtsStrictReaderReadsThem) {
    // Mostly the alphabet, with some padding and some strays, at lengths around whole groups.
    const std::string_view characters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/====-_ \x80";
    QRandomGenerator random(45);
    for (int round = 0; round < 20000; ++round) {
        std::string text(std::size_t(random.bounded(13)), 'A');
        for (char &c : text)
            c = characters[std::size_t(random.bounded(int(characters.size())))];
        expectReadAsQtReadsIt(text);
        if (HasFailure())
            return;
    }
    // Valid texts of every length up to a few groups, made by Qt's writer.
    for (int size = 0; size < 40; ++size) {
        const QByteArray bytes = randomBytes(random, size);
        const QByteArray text = bytes.toBase64();
        EXPECT_EQ(decodeBase64(text.toStdString()), std::optional(bytes)) << text.toStdString();
    }
}

TEST(Base64Test, EveryPlaceOfAStrayOrPaddingReadsAsQtReadsIt) {
    // Valid texts of every length up to sixteen groups (all three padding
    // forms), then each with one character replaced by a stray or by "=" at
    // every place, and with its padding cut or doubled.
    const char strays[] = {'=', '-', '_', ' ', '\n', '\0', '\x80', '\xff', '.'};
    QRandomGenerator random(64);
    for (int size = 0; size <= 48; ++size) {
        const QByteArray bytes = randomBytes(random, size);
        const std::string text = bytes.toBase64().toStdString();
        ASSERT_LE(text.size(), 64u);
        expectReadAsQtReadsIt(text);
        for (std::size_t at = 0; at < text.size(); ++at) {
            for (const char stray : strays) {
                std::string changed = text;
                changed[at] = stray;
                expectReadAsQtReadsIt(changed);
            }
        }
        expectReadAsQtReadsIt(text + "=");
        if (text.ends_with('='))
            expectReadAsQtReadsIt(text.substr(0, text.find('=')));
        if (HasFailure())
            return;
    }
}

TEST(Base64Test, QuickFormWritesItsBytesAndNothingPastThem) {
    QRandomGenerator random(3);
    for (int size = 0; size <= 48; ++size) {
        const QByteArray bytes = randomBytes(random, size);
        const std::string text = bytes.toBase64().toStdString();
        const std::optional<std::size_t> decodedSize = quickDecodedSize(text);
        if (text.empty()) {
            EXPECT_FALSE(decodedSize);
            continue;
        }
        ASSERT_EQ(decodedSize, std::optional(std::size_t(size)));
        constexpr std::size_t guard = 8;
        std::string out(std::size_t(size) + guard, '\x5a');
        ASSERT_TRUE(quickDecodeInto(text, out.data())) << text;
        EXPECT_EQ(QByteArray::fromStdString(out.substr(0, std::size_t(size))), bytes) << text;
        EXPECT_EQ(out.substr(std::size_t(size)), std::string(guard, '\x5a')) << text;
    }
}
