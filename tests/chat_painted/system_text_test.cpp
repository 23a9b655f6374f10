/*
 * Checks the sentences that system messages are turned into: group events, call records and the
 * durations inside them. Most rows go through sentence, which wraps a JSON body in a service
 * message and gives it to systemText with the fixtures' people. The viewer's own id decides
 * between "You" and a name, and between a missed and an unanswered call. Many rows hold absent or
 * wrongly typed fields, since a body must give a usable line, or an empty one, whatever it
 * contains.
 */
#include "chat_painted_fixtures.h"
#include "screens/chat/painted/system_text.h"

#include <gtest/gtest.h>

using namespace chat_pieces_test;

namespace {

// The defaults are Alice as sender and English, so a caller names just what its case is about.
QString sentence(const QString &json, std::optional<qint64> sender = alice, const QString &language = "en") {
    return systemText(QLocale(language), people(), serviceMessage(QStringLiteral("system"), json, sender));
}

}  // namespace

TEST(ChatPiecesSystemText, GroupEventsNameTheirActorsAndMembers) {
    // Ids are looked up among the fixtures' people, where 1 is me, 2 Alice and 3 Bob; an unknown
    // id, a wrong type or an absent sender reads "?". Seconds are cut to whole hours: 5400.7 gives
    // 1. A value that is no usable number, such as "soon" or 1e300, counts as switched off, while
    // an absent one has a sentence of its own. An unknown event gives an empty text, and a body
    // that is no JSON object is shown as written.
    const struct {
        const char *json;
        std::optional<qint64> sender;
        const char *text;
    } cases[]{
        {R"({"event":"group_created","title":"Trip"})", me, "You created the group \"Trip\""},
        {R"({"event":"group_created","title":"Trip"})", alice, "Alice created the group \"Trip\""},
        {R"({"event":"title_changed","title":42})", alice, "Alice renamed the group to \"42\""},
        {R"({"event":"members_added","user_ids":[3,1]})", alice, "Alice added Bob, Me"},
        {R"({"event":"members_added"})", alice, "Alice added "},
        {R"({"event":"members_added","user_ids":[99,"x"]})", alice, "Alice added ?, ?"},
        {R"({"event":"member_removed","user_id":3})", me, "You removed Bob"},
        {R"({"event":"member_removed"})", alice, "Alice removed ?"},
        {R"({"event":"owner_changed","user_id":2})", bob, "Bob made Alice the group owner"},
        {R"({"event":"member_left"})", std::nullopt, "? left the group"},
        {R"({"event":"photo_changed"})", me, "You changed the group photo"},
        {R"({"event":"description_changed"})", bob, "Bob changed the group description"},
        {R"({"event":"ephemeral_changed","seconds":86400})", alice, "Alice enabled disappearing messages (24 hours)"},
        {R"({"event":"ephemeral_changed","seconds":5400.7})", me, "You enabled disappearing messages (1 hours)"},
        {R"({"event":"ephemeral_changed","seconds":0})", alice, "Alice disabled disappearing messages"},
        {R"({"event":"ephemeral_changed","seconds":"soon"})", alice, "Alice disabled disappearing messages"},
        {R"({"event":"ephemeral_changed","seconds":1e300})", alice, "Alice disabled disappearing messages"},
        {R"({"event":"ephemeral_changed"})", me, "You turned off disappearing messages"},
        {R"({"event":"poll_closed"})", alice, ""},
        {R"(["not", "an", "object"])", alice, R"(["not", "an", "object"])"},
        {"<b>plain</b>", alice, "<b>plain</b>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(sentence(QString::fromUtf8(c.json), c.sender), QString::fromUtf8(c.text));
    }
}

TEST(ChatPiecesSystemText, CallRecordsReadFromTheirOutcome) {
    const struct {
        const char *json;
        std::optional<qint64> sender;
        const char *text;
    } cases[]{
        {R"({"event":"call","outcome":"missed"})", me, "Unanswered voice call"},
        {R"({"event":"call","outcome":"missed"})", alice, "Missed voice call"},
        {R"({"event":"call","outcome":"cancelled","video":true})", me, "Video call cancelled"},
        {R"({"event":"call","outcome":"cancelled","video":true})", alice, "Missed video call"},
        {R"({"event":"call","outcome":"declined"})", alice, "Voice call declined"},
        {R"({"event":"call","outcome":"failed","video":true})", me, "Video call failed"},
        {R"({"event":"call","outcome":"completed","duration_seconds":3725})", me, "Voice call (1 h 02 min)"},
        {R"({"event":"call","outcome":"completed","duration_seconds":59.9})", alice, "Voice call (59 s)"},
        {R"({"event":"call","outcome":"completed","duration_seconds":0})", alice, "Voice call"},
        {R"({"event":"call","outcome":"completed","duration_seconds":10000000})", alice, "Voice call"},
        {R"({"event":"call","outcome":"completed","duration_seconds":"65"})", alice, "Voice call"},
        {R"({"event":"call","outcome":"ringing","video":true})", alice, "Video call"},
        {R"({"event":"call","group":true,"outcome":"completed","participants":[2,3],"video":true})", alice,
         "Missed group voice call"},
        {R"({"event":"call","group":true,"outcome":"completed","participants":[1,2],"duration_seconds":120})", alice,
         "Group voice call (2 min)"},
        {R"({"event":"call","group":true,"outcome":"completed","participants":[1],"video":true})", alice,
         "Group video call"},
        {R"({"event":"call","group":true,"outcome":"missed","participants":[1]})", me, "Unanswered group voice call"},
        {R"({"event":"call","group":true,"outcome":"missed"})", alice, "Missed group voice call"},
        {R"({"event":"call","group":"yes","outcome":"missed"})", alice, "Missed voice call"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(sentence(QString::fromUtf8(c.json), c.sender), QString::fromUtf8(c.text));
    }
}

// Compares no exact wording, so translations can be improved freely. The names must survive, and
// the sentence must differ from the English one, which catches a language that falls back to
// English.
TEST(ChatPiecesSystemText, SentencesFollowTheInterfaceLanguage) {
    const QString created = QStringLiteral(R"({"event":"group_created","title":"Trip"})");
    for (const QString &language : {QStringLiteral("fr"), QStringLiteral("de"), QStringLiteral("it")}) {
        SCOPED_TRACE(language.toStdString());
        const QString text = sentence(created, alice, language);
        EXPECT_TRUE(text.contains(u"Alice") && text.contains(u"Trip")) << text.toStdString();
        EXPECT_NE(text, sentence(created, alice, QStringLiteral("en")));
    }
}

TEST(ChatPiecesSystemText, DurationsAndDelays) {
    // From one hour on, the seconds are dropped and the minutes padded: 3725 is 3600 + 2 * 60 + 5
    // and reads "1 h 02 min". Below that, seconds appear unless they are zero, so 120 is "2 min"
    // and 65 is "1 min 05 s".
    const std::pair<qint64, const char *> calls[]{
        {3725, "1 h 02 min"}, {3600, "1 h 00 min"}, {45, "45 s"}, {59, "59 s"}, {120, "2 min"}, {65, "1 min 05 s"}};
    for (const auto &[seconds, text] : calls)
        EXPECT_EQ(formatCallDuration(seconds), QString::fromUtf8(text)) << seconds;
    // Milliseconds are cut, not rounded: 75'999 is 75 s, hence 1:15. Minutes run on past the hour,
    // and a negative length counts as zero.
    const std::pair<qint64, const char *> voices[]{{7000, "0:07"}, {75'999, "1:15"}, {3'600'000, "60:00"}, {-5, "0:00"}};
    for (const auto &[milliseconds, text] : voices)
        EXPECT_EQ(formatVoiceDuration(milliseconds), QString::fromUtf8(text)) << milliseconds;
    // The usual delays have labels of their own. Others are given in whole hours: 5400 / 3600 is
    // cut to 1 and takes the general plural form, and 172800 gives 48 hours rather than 2 days.
    const std::pair<qint64, const char *> delays[]{{0, "Off"},         {3600, "1 hour"},     {86400, "24 hours"},
                                                   {604800, "7 days"}, {2592000, "30 days"}, {7776000, "90 days"},
                                                   {5400, "1 hours"},  {172800, "48 hours"}};
    for (const auto &[seconds, text] : delays)
        EXPECT_EQ(ephemeralLabel(QLocale(QStringLiteral("en")), seconds), QString::fromUtf8(text)) << seconds;
}
