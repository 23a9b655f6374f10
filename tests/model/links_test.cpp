/*
 * Checks how links are found in message text and turned into addresses to open. findLinks returns
 * ranges into the text and leaves it untouched; linkUri then takes one such piece and gives a URL,
 * or nothing when it cannot be opened.
 */
#include "state/links.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QStringList linksIn(const QString &text) {
    QStringList links;
    // The end of a range is exclusive, so end minus start is the length.
    for (const TextRange &range : findLinks(text))
        links.append(text.mid(range.start, range.end - range.start));
    return links;
}

}  // namespace

TEST(FindLinksTest, WhereALinkEnds) {
    // Closing punctuation is dropped at the end of a link but kept inside it: ")." goes, while the
    // brackets in "Foo_(bar)_baz" stay because more of the link follows. Quotes and angle brackets
    // end a link even without a space after them.
    const struct {
        QString text;
        QStringList links;
    } cases[] = {
        {u"see (https://example.com/a)."_s, {u"https://example.com/a"_s}},
        {u"https://en.example.org/wiki/Foo_(bar)_baz ok"_s, {u"https://en.example.org/wiki/Foo_(bar)_baz"_s}},
        {u"\"https://example.com\"more"_s, {u"https://example.com"_s}},
        {u"<https://example.com>"_s, {u"https://example.com"_s}},
        {u"it's at https://example.com/x'y"_s, {u"https://example.com/x"_s}},
        {u"«https://example.com/»!?"_s, {u"https://example.com/"_s}},
        {u"https://a.example http://b.example"_s, {u"https://a.example"_s, u"http://b.example"_s}},
        {u"HTTPS://EXAMPLE.COM/Path and WWW.Example.com"_s, {u"HTTPS://EXAMPLE.COM/Path"_s, u"WWW.Example.com"_s}},
        {u"line\nhttps://example.com\tnext"_s, {u"https://example.com"_s}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(linksIn(c.text), c.links) << c.text.toStdString();
}

TEST(FindLinksTest, ShortestLinks) {
    EXPECT_EQ(linksIn(u"https://"_s), QStringList());
    EXPECT_EQ(linksIn(u"https://a"_s), (QStringList{u"https://a"_s}));
    EXPECT_EQ(linksIn(u"http://a"_s), QStringList());
    EXPECT_EQ(linksIn(u"www."_s), QStringList());
    EXPECT_EQ(linksIn(u"www.a"_s), (QStringList{u"www.a"_s}));
    // Once the trailing punctuation is taken off, only the prefix remains, and a prefix alone is
    // no link.
    EXPECT_EQ(linksIn(u"https://)."_s), QStringList());
    EXPECT_EQ(linksIn(u"nothing here"_s), QStringList());
}

TEST(FindLinksTest, RangesAreUtf16Indexes) {
    // The emoji takes units 0 and 1 and the space unit 2, so the link starts at 3 and its eight
    // units end before 11.
    EXPECT_EQ(findLinks(u"😀 www.a.fr"_s), (QList<TextRange>{{3, 11}}));
}

TEST(LinkUriTest, AddressToOpen) {
    EXPECT_EQ(linkUri(u"WWW.Example.com/A"_s), QUrl(u"https://WWW.Example.com/A"_s));
    EXPECT_EQ(linkUri(u"WWW.Example.com/A"_s)->path(), u"/A"_s);
    const auto upper = linkUri(u"HTTPS://EXAMPLE.COM/Path?Q=1"_s);
    // The result is optional and must hold a value before the lines below read through it.
    ASSERT_TRUE(upper);
    EXPECT_EQ(upper->scheme(), u"https"_s);
    EXPECT_EQ(upper->path(), u"/Path"_s);
    EXPECT_EQ(upper->query(), u"Q=1"_s);
    EXPECT_FALSE(linkUri(u"example.com/page"_s));
    // An unclosed IPv6 bracket and a port that is not a number make an invalid URL, which comes
    // back as no value.
    EXPECT_FALSE(linkUri(u"http://[::1"_s));
    EXPECT_FALSE(linkUri(u"https://example.com:port/"_s));
}
