/*
 * Checks message search from the folding of text to the excerpt shown for a hit. Text and query
 * are folded to a common form in which case, accents and ligatures no longer differ, and matches
 * are found there. Since folding can change the length, each folded unit remembers its source
 * position, so that hits and ranges point into the original text. The excerpt is then cut from
 * that original around the match.
 */
#include "state/message_search.h"
#include "state/text_fold.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Searches receive this as their current time, which makes expiry and the newest-first order
// repeatable.
const QDateTime searchTime(QDate(2026, 1, 15), QTime(12, 0), Qt::UTC);

Message message(qint64 id, const QString &text, int minutesAgo = 0) {
    Message m;
    m.id = id;
    m.conversationId = 1;
    m.kind = u"text"_s;
    m.text = text;
    m.createdAt = searchTime.addSecs(-60 * minutesAgo);
    return m;
}

QList<qint64> ids(const QList<MessageHit> &hits) {
    QList<qint64> result;
    for (const MessageHit &hit : hits)
        result.append(hit.message.id);
    return result;
}

}  // namespace

TEST(TextFoldTest, FoldsCaseAccentsLigaturesSpacesAndApostrophes) {
    // Composed and combining accents fold alike, and ligatures grow to two letters. Tabs, line
    // breaks and non-breaking spaces become plain spaces; characters outside the basic plane pass
    // through whole.
    const struct {
        QString text;
        QString folded;
    } cases[] = {
        {u"ÉTÉ"_s, u"ete"_s},
        {u"e\u0301te\u0301"_s, u"ete"_s},
        {u"Œuvre Æsir"_s, u"oeuvre aesir"_s},
        {u"Straße ẞ"_s, u"strasse ss"_s},
        {u"l’été"_s, u"l'ete"_s},
        {u"a\tb\nc\rd\u00A0e\u202Ff"_s, u"a b c d e f"_s},
        {u"Ñandú Ÿ Øre"_s, u"nandu y ore"_s},
        {u"ΣΊΣΥΦΟΣ"_s, u"σίσυφοσ"_s},
        {u"A😀B"_s, u"a😀b"_s},
        {u"İ"_s, u"i\u0307"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(foldForSearch(c.text), c.folded) << c.text.toStdString();
}

TEST(TextFoldTest, EveryFoldedUnitKnowsItsSource) {
    const FoldedText folded = foldWithSources(u"Ée\u0301Œx"_s);
    EXPECT_EQ(folded.text, u"eeoex"_s);
    // The combining accent at 2 is dropped and has no entry, while Œ at 3 yields two letters that
    // both point to 3.
    EXPECT_EQ(folded.sources, (QList<qsizetype>{0, 1, 3, 3, 4}));
}

// The fold lower-cases one unit at a time; only U+0130 lower-cases to more
// than one unit, and the fold handles it apart.
TEST(TextFoldTest, LowerCasingAgreesWithFullUnicodeRules) {
    // The counter is wider than 16 bits so that it can pass 0xFFFF and end the loop. Halves of
    // surrogate pairs are skipped because they are no characters alone.
    for (char32_t unit = 0x80; unit <= 0xFFFF; ++unit) {
        if (QChar::isSurrogate(unit) || (unit >= 0x0300 && unit <= 0x036F) || unit == 0x0130)
            continue;
        const QString single{QChar(char16_t(unit))};
        ASSERT_EQ(foldForSearch(single), foldForSearch(single.toLower())) << std::hex << unsigned(unit);
    }
}

TEST(MessageSearchTest, AccentsAndCaseDoNotMatterAndRangesPointIntoTheSource) {
    const QList<Message> messages = {message(1, u"un été chaud"_s, 3), message(2, u"Ete"_s, 2),
                                     message(3, u"e\u0301te\u0301 !"_s, 1), message(4, u"hiver"_s)};
    // The query is trimmed and folded like the text, so its spaces and capitals do not matter.
    const QList<MessageHit> hits = searchMessages({messages}, u"  ÉTÉ "_s, searchTime);
    ASSERT_EQ(ids(hits), (QList<qint64>{3, 2, 1}));
    EXPECT_EQ(hits[0].start, 0);
    EXPECT_EQ(hits[0].end, 5);  // both combining accents belong to the match
    // hits[2] is message 1, the oldest. Its é is a single unit, so the match covers three units
    // here against five in message 3.
    EXPECT_EQ(hits[2].start, 3);
    EXPECT_EQ(hits[2].end, 6);
}

TEST(MessageSearchTest, LigaturesApostrophesAndLineBreaks) {
    const QList<Message> messages = {message(1, u"un chef-d’œuvre"_s), message(2, u"Straße"_s),
                                     message(3, u"l’été"_s), message(4, u"bonne\nnuit"_s)};
    EXPECT_EQ(ids(searchMessages({messages}, u"oe"_s, searchTime)), (QList<qint64>{1}));
    EXPECT_EQ(ids(searchMessages({messages}, u"ss"_s, searchTime)), (QList<qint64>{2}));
    EXPECT_EQ(ids(searchMessages({messages}, u"l'été"_s, searchTime)), (QList<qint64>{3}));
    EXPECT_EQ(ids(searchMessages({messages}, u"bonne nuit"_s, searchTime)), (QList<qint64>{4}));
    const auto ligature = searchMessages({messages}, u"oeuvre"_s, searchTime);
    // Six folded letters match, but the range covers the five units of "œuvre" in the source.
    EXPECT_EQ(QString(messages[0].text).mid(ligature[0].start, ligature[0].end - ligature[0].start), u"œuvre"_s);
}

TEST(MessageSearchTest, QueriesShorterThanTwoUnitsFindNothing) {
    const QList<Message> messages = {message(1, u"a b c"_s)};
    // The length is counted after trimming and folding: the last query has two units but folds to
    // one. Inner spaces do count, so "a b" has three.
    for (const QString &query : {u""_s, u"a"_s, u"  a  "_s, u"\u0301a"_s})
        EXPECT_TRUE(searchMessages({messages}, query, searchTime).isEmpty()) << query.toStdString();
    EXPECT_EQ(searchMessages({messages}, u"a b"_s, searchTime).size(), 1);
}

TEST(MessageSearchTest, OnlyStoredReadableMessagesAreFound) {
    // The messages share one text, so what decides is kind, deletion, expiry and id. Expiry at the
    // search time hides a message; one second later does not.
    Message system = message(1, u"match"_s);
    system.kind = u"system"_s;
    Message alert = message(2, u"match"_s);
    alert.kind = u"alert"_s;
    Message deleted = message(3, u"match"_s);
    deleted.setDeletedAt(searchTime);
    Message expired = message(4, u"match"_s);
    expired.setExpiresAt(searchTime);
    Message expiresLater = message(5, u"match"_s);
    expiresLater.setExpiresAt(searchTime.addSecs(1));
    const QList<Message> messages = {system, alert, deleted, expired, expiresLater, message(0, u"match"_s),
                                     message(-3, u"match"_s), message(6, u""_s), message(7, u"match"_s)};
    EXPECT_EQ(ids(searchMessages({messages}, u"match"_s, searchTime)), (QList<qint64>{5, 7}));
}

TEST(MessageSearchTest, NewestFirstAcrossListsUpToTheLimit) {
    const QList<Message> first = {message(1, u"hello"_s, 10), message(2, u"hello"_s, 1)};
    const QList<Message> second = {message(3, u"hello"_s, 5), message(4, u"hello"_s, 0), message(5, u"bye"_s)};
    // Hits from both lists are merged by time before the limit applies, so a limit of 2 keeps one
    // from each list here.
    EXPECT_EQ(ids(searchMessages({first, second}, u"hello"_s, searchTime)), (QList<qint64>{4, 2, 3, 1}));
    EXPECT_EQ(ids(searchMessages({first, second}, u"hello"_s, searchTime, 2)), (QList<qint64>{4, 2}));
}

TEST(MessageSearchTest, AChangedTextIsFoldedAgain) {
    QList<Message> messages = {message(1, u"alpha"_s)};
    EXPECT_EQ(searchMessages({messages}, u"alpha"_s, searchTime).size(), 1);
    // The copy keeps the old text while the original changes, first by replacement and then by
    // direct assignment. A folded text remembered from an earlier search must not answer for the
    // new one, nor the new one for the copy.
    const Message copy = messages[0];
    messages[0] = messages[0].withContent(E2EEState::open, {}, u"beta"_s);
    EXPECT_TRUE(searchMessages({messages}, u"alpha"_s, searchTime).isEmpty());
    EXPECT_EQ(searchMessages({messages}, u"beta"_s, searchTime).size(), 1);
    messages[0].text = QString(messages[0].text) + u" gamma"_s;
    EXPECT_EQ(searchMessages({messages}, u"gamma"_s, searchTime).size(), 1);
    EXPECT_EQ(searchMessages({{copy}}, u"alpha"_s, searchTime).size(), 1);
}

TEST(MatchRangesTest, EveryMatchWithoutOverlap) {
    // The search resumes at the end of the previous match, so the overlapping range from 1 to 3 is
    // not reported.
    EXPECT_EQ(matchRanges(u"aaaa"_s, u"aa"_s), (QList<TextRange>{{0, 2}, {2, 4}}));
    EXPECT_EQ(matchRanges(u"Été, ete, e\u0301te\u0301"_s, u"ete"_s), (QList<TextRange>{{0, 3}, {5, 8}, {10, 15}}));
    // The two-unit minimum of the message search holds here too.
    EXPECT_TRUE(matchRanges(u"aaaa"_s, u"a"_s).isEmpty());
    EXPECT_TRUE(matchRanges(u"aaaa"_s, u"b b"_s).isEmpty());
}

TEST(ExcerptTest, ShortTextIsShownWholeWithSingleSpaces) {
    // Runs of blanks shrink to one space, but a space beside the match is kept, so the three parts
    // still join into readable text.
    const MessageHit hit{message(1, u"see  the\n\nmatch \t here"_s), 10, 15};
    EXPECT_EQ(hit.excerpt(), (MessageHit::Excerpt{u"see the "_s, u"match"_s, u" here"_s}));
}

TEST(ExcerptTest, LongTextIsCutAtASpaceBeforeAndTwoHundredUnitsAfter) {
    QString text = QString(76, u'x') + u"ab cd ef"_s + QString(16, u'y');  // spaces at 78 and 81
    ASSERT_EQ(text.size(), 100);
    text += u"MATCH"_s + QString(300, u'z');
    // The cut first falls 24 units before the match, at 76, then moves past the next space, at 78,
    // so the excerpt starts at 79 with a whole word. After the match, 200 of the 300 units remain.
    const MessageHit hit{message(1, text), 100, 105};
    const auto excerpt = hit.excerpt();
    EXPECT_EQ(excerpt.before, u"…"_s + text.mid(79, 21));
    EXPECT_EQ(excerpt.match, u"MATCH"_s);
    EXPECT_EQ(excerpt.after, QString(200, u'z') + u"…"_s);
}

TEST(ExcerptTest, CutsNeverSplitASurrogatePair) {
    // Units 9 and 10 hold an emoji; with the match at 34 the cut before it lands
    // on unit 10 (no space to move to) and steps past the emoji's second half.
    QString text = QString(9, u'x') + u"😀"_s + QString(23, u'y') + u"MATCH"_s;
    ASSERT_EQ(text.size(), 39);
    // The cut after it would land on the second half of another emoji at 238 and 239.
    text += QString(199, u'z') + u"😀"_s + u"tail"_s;
    // The match ends at 39, so 200 more units would end at 239, inside the emoji. The cut moves
    // back to 238, which leaves 199 units.
    const MessageHit hit{message(1, text), 34, 39};
    const auto excerpt = hit.excerpt();
    EXPECT_EQ(excerpt.before, u"…"_s + QString(23, u'y'));
    EXPECT_EQ(excerpt.after, QString(199, u'z') + u"…"_s);
}
