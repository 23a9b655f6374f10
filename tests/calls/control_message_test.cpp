/*
 * Checks which texts parseControl turns into a Json object and which it refuses with an empty
 * result: a text may hold at most 512 characters, must parse as JSON and must be an object whose
 * "t" is a string.
 */
#include "calls/control_message.h"
#include "calls_printers.h"

#include <gtest/gtest.h>

namespace {

// {"t":"hello","pad":"xxx..."} padded to exactly the given length.
QString helloOfLength(qsizetype length) {
    const QString head = QStringLiteral(R"({"t":"hello","pad":")");
    const QString tail = QStringLiteral(R"("})");
    // The fixed parts take 20 and 2 characters, so a length of 512 leaves 490 for the padding.
    return head + QString(length - head.size() - tail.size(), u'x') + tail;
}

TEST(ParseControlTest, AcceptsUpTo512Characters) {
    const QString atLimit = helloOfLength(512);
    ASSERT_EQ(atLimit.size(), 512);
    const auto message = parseControl(atLimit);
    ASSERT_TRUE(message);
    EXPECT_EQ((*message)["t"], "hello");
    EXPECT_FALSE(parseControl(helloOfLength(513)));
    // The limit counts characters of the text, not bytes of its UTF-8 form.
    QString accented = atLimit;
    // Only the padding holds an x, so the text stays at 512 characters while its UTF-8 form grows
    // to 1002 bytes.
    accented.replace(u'x', u'é');
    EXPECT_TRUE(parseControl(accented));
}

TEST(ParseControlTest, ReturnsTheObjectUnchanged) {
    const auto message = parseControl(QStringLiteral(R"({"t": "mute", "on": true})"));
    ASSERT_TRUE(message);
    EXPECT_EQ(*message, Json::parse(R"({"t": "mute", "on": true})"));
    EXPECT_EQ(message->dump(), R"({"t":"mute","on":true})");

    // Sorted keys would give camera, extra, t, so the dump below matches only if the received
    // order survives.
    const auto accept = parseControl(QStringLiteral(R"({"camera":false,"t":"video_accept","extra":[1,2]})"));
    ASSERT_TRUE(accept);
    EXPECT_EQ(accept->dump(), R"({"camera":false,"t":"video_accept","extra":[1,2]})");
}

TEST(ParseControlTest, RefusesWhatIsNotATypedObject) {
    const char *refused[] = {
        R"(["t", "mute"])",
        R"({"t": 1, "on": true})",
        R"({"t": null})",
        R"({"on": true})",
        R"("mute")",
        "not json",
        R"({"t": "mute")",
        "",
    };
    for (const char *text : refused)
        EXPECT_FALSE(parseControl(QString::fromUtf8(text))) << text;
}

}  // namespace
