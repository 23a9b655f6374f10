/*
 * Checks how a message text is cut, searched for links and split into spans, and then how it is
 * laid out, drawn and tapped as one piece. The first tests call the plain functions; the others
 * build an ExpandableText and ask it about points or paint it on white and look at the pixels.
 * heightForWidth() comes before hitAt() and footerRect(), and again after expanding. Expected
 * positions are measured with the font the piece gets, so they follow whichever font the machine
 * has.
 */
#include "chat_painted_fixtures.h"
#include "screens/chat/painted/expandable_text.h"
#include "screens/chat/painted/text_excerpt.h"
#include "screens/chat/painted/text_spans.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace chat_pieces_test;

namespace {

// Joined without a break at the end, so lines(12) is exactly the first twelve lines of a longer
// one and can serve as the expected excerpt.
QString lines(int count) {
    QStringList list;
    for (int i = 0; i < count; ++i)
        list.append(QStringLiteral("line %1").arg(i));
    return list.join(u'\n');
}

// A text of `length` units, letters except for one space at `space` (none when negative).
QString textWithSpaceAt(qsizetype length, qsizetype space) {
    QString text(length, u'a');
    if (space >= 0)
        text[space] = u' ';
    return text;
}

MessageTextStyle style(QSize footer = {}) {
    QFont font;
    font.setPixelSize(15);
    return {font, Qt::black, Qt::blue, footer};
}

// Paints a piece on white at the given width and returns the image.
QImage painted(ChatRowPiece &piece, int width) {
    // Lays the text out and gives the image its size. A height of 0 would make a null image that
    // no painter can open, hence at least one row.
    const int height = piece.heightForWidth(width);
    QImage image(width, std::max(height, 1), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    piece.paint(painter, QRect(0, 0, width, height));
    return image;
}

// The columns holding pixels that pass the test.
QList<int> columnsWhere(const QImage &image, const std::function<bool(QColor)> &test) {
    // Columns are added from left to right and each once, so first() and last() are the left and
    // right edges of what matched.
    QList<int> columns;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (test(image.pixelColor(x, y))) {
                columns.append(x);
                break;
            }
    return columns;
}

// The range for a search mark. White falls out by its blue, black and blue text by their red.
bool isAmber(QColor color) { return color.red() > 240 && color.green() > 195 && color.green() < 225 && color.blue() < 110; }

}  // namespace

TEST(ChatPiecesExcerpt, LongTextsAreCutWhereTheReaderExpects) {
    const QString emoji = QStringLiteral("😀");
    // The emoji takes two units, 599 and 600, so a plain cut at 600 would fall between its halves;
    // the excerpt has to stop at 599.
    QString surrogateAt599 = textWithSpaceAt(599, -1) + emoji + textWithSpaceAt(600, -1);
    // A text is cut when it has more than 1000 units or more than 20 lines, at 600 units or after
    // 12 lines. White space takes over the cut only from index 421 on: with a space at 420 the
    // excerpt keeps all 600 units, with one at 421 it ends there, without the space. In the last
    // case the cut at 600 leaves 500 letters and 100 spaces, and the spaces are dropped.
    const struct {
        const char *name;
        QString text;
        std::optional<QString> excerpt;
    } cases[]{
        {"1000 units stay whole", textWithSpaceAt(1000, 10), std::nullopt},
        {"20 lines stay whole", lines(20), std::nullopt},
        {"1001 units are cut at 600", textWithSpaceAt(1001, -1), textWithSpaceAt(600, -1)},
        {"21 lines are cut at the twelfth line break", lines(21), lines(12)},
        {"25 short lines show 12", lines(25), lines(12)},
        {"space at 420 is too early", textWithSpaceAt(1500, 420), textWithSpaceAt(600, 420)},
        {"space at 421 takes the cut", textWithSpaceAt(1500, 421), textWithSpaceAt(421, -1)},
        {"no surrogate pair is split", surrogateAt599, textWithSpaceAt(599, -1)},
        {"trailing white space goes", textWithSpaceAt(500, -1) + QString(200, u' ') + textWithSpaceAt(400, -1),
         textWithSpaceAt(500, -1)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto excerpt = textExcerpt(c.text);
        ASSERT_EQ(excerpt.has_value(), c.excerpt.has_value());
        if (excerpt) {
            EXPECT_EQ(excerpt->size(), c.excerpt->size());
            EXPECT_EQ(*excerpt, *c.excerpt);
            EXPECT_FALSE(excerpt->back().isSpace());
        }
    }
}

TEST(ChatPiecesLinks, OnlyWebAndMailAddressesOpen) {
    // Starts count units of the text: in the second case the first address takes 20 and " and "
    // five more, which puts the other at 25. A full stop or bracket after an address is not part
    // of it, www gets https, and scheme and host come back in lower case while the path keeps its
    // capitals.
    const struct {
        const char *text;
        QList<std::pair<int, QString>> links;  // start, address
    } cases[]{
        {"see https://velmora.app/help.", {{4, "https://velmora.app/help"}}},
        {"HTTP://Example.org/A and www.example.org", {{0, "http://example.org/A"}, {25, "https://www.example.org"}}},
        {"javascript:alert(1) file:///etc/passwd ftp://x.org", {}},
        {"(https://a.example/x)", {{1, "https://a.example/x"}}},
        {"no links here", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const QList<TextLink> links = openableLinks(QString::fromUtf8(c.text));
        ASSERT_EQ(links.size(), c.links.size());
        for (qsizetype i = 0; i < links.size(); ++i) {
            EXPECT_EQ(links[i].range.start, c.links[i].first);
            EXPECT_EQ(links[i].url.toString(), c.links[i].second);
        }
    }
}

TEST(ChatPiecesSpans, HitsAndLinksCutTheTextIntoLooks) {
    // Ranges run from the first unit to the one after the last, so the link covers units 4 to 9.
    const TextLink link{{4, 10}, QUrl(QStringLiteral("https://x.org"))};
    // Spans follow each other without gaps, and a new one begins wherever a hit or link starts or
    // ends: the hit 8 to 11 over the link 4 to 10 gives cuts at 4, 8, 10 and 11. Spans in the link
    // carry 0, the others leave that field at its default. With a length of 6, the hit 5 to 9
    // shrinks to 5 to 6 and the one at 7 disappears.
    const struct {
        const char *name;
        qsizetype length;
        QList<TextRange> hits;
        QList<TextLink> links;
        QList<TextSpan> spans;
    } cases[]{
        {"plain", 5, {}, {}, {{{0, 5}}}},
        {"one hit", 8, {{2, 4}}, {}, {{{0, 2}}, {{2, 4}, true}, {{4, 8}}}},
        {"hit inside a link",
         12,
         {{5, 7}},
         {link},
         {{{0, 4}}, {{4, 5}, false, 0}, {{5, 7}, true, 0}, {{7, 10}, false, 0}, {{10, 12}}}},
        {"hit across a link's end", 12, {{8, 11}}, {link}, {{{0, 4}}, {{4, 8}, false, 0}, {{8, 10}, true, 0}, {{10, 11}, true}, {{11, 12}}}},
        {"ranges beyond the text are cut", 6, {{5, 9}, {7, 8}}, {}, {{{0, 5}}, {{5, 6}, true}}},
        {"empty text", 0, {}, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(textSpans(c.length, c.hits, c.links), c.spans);
    }
}

TEST(ChatPiecesExpandableText, TapsFindLinksAndTheControl) {
    const QString text = QStringLiteral("see https://velmora.app/help now");
    ExpandableText piece(1, text, style(), QLocale(QStringLiteral("en")));
    piece.heightForWidth(600);
    const QFontMetricsF metrics(style().font);
    const qreal linkStart = metrics.horizontalAdvance(QStringLiteral("see "));
    const qreal linkEnd = metrics.horizontalAdvance(QStringLiteral("see https://velmora.app/help"));
    const int middle = static_cast<int>(metrics.height() / 2);
    const ChatRowHit link{QStringLiteral("link"), QStringLiteral("https://velmora.app/help")};
    EXPECT_EQ(piece.hitAt(QPoint(static_cast<int>(linkStart) + 2, middle)), link);
    EXPECT_EQ(piece.hitAt(QPoint(static_cast<int>(linkEnd) - 2, middle)), link);
    // Points before the link, after it, right of the text and below its only line: none may snap
    // to the nearest letter and open the link.
    EXPECT_TRUE(piece.hitAt(QPoint(2, middle)).isEmpty());
    EXPECT_TRUE(piece.hitAt(QPoint(static_cast<int>(linkEnd) + 12, middle)).isEmpty());
    EXPECT_TRUE(piece.hitAt(QPoint(590, middle)).isEmpty());
    EXPECT_TRUE(piece.hitAt(QPoint(static_cast<int>(linkStart) + 2, 200)).isEmpty());
    EXPECT_FALSE(piece.hasControl());

    // A search hit over a link keeps it a link; equal links open the same address.
    ExpandableText marked(1, QStringLiteral("https://a.example/x https://a.example/x"), style(), QLocale(QStringLiteral("en")));
    // The mark cuts the address into several spans, and a tap on the marked part must still give
    // the whole address.
    marked.setSearchQuery(QStringLiteral("a.example"));
    marked.heightForWidth(600);
    const qreal second = metrics.horizontalAdvance(QStringLiteral("https://a.example/x h"));
    EXPECT_EQ(marked.hitAt(QPoint(static_cast<int>(metrics.horizontalAdvance(QStringLiteral("https://a.ex"))), middle)),
              (ChatRowHit{QStringLiteral("link"), QStringLiteral("https://a.example/x")}));
    EXPECT_EQ(marked.hitAt(QPoint(static_cast<int>(second), middle)),
              (ChatRowHit{QStringLiteral("link"), QStringLiteral("https://a.example/x")}));

    // Thirty lines are over the limit of 20, so the piece starts as an excerpt with the control
    // under it; 10 above the bottom edge falls on the control.
    ExpandableText longPiece(2, lines(30), style(), QLocale(QStringLiteral("en")));
    const int collapsed = longPiece.heightForWidth(300);
    EXPECT_EQ(longPiece.hitAt(QPoint(20, collapsed - 10)).action, QStringLiteral("read-more"));
    EXPECT_TRUE(longPiece.accessibleText().endsWith(u"…"));
    longPiece.setExpanded(true);
    // Expanding changes the layout, so the height is asked for again before the next tap. The
    // control stays at the bottom with the same action.
    const int expanded = longPiece.heightForWidth(300);
    EXPECT_GT(expanded, collapsed);
    EXPECT_EQ(longPiece.hitAt(QPoint(20, expanded - 10)).action, QStringLiteral("read-more"));
    EXPECT_EQ(longPiece.accessibleText(), lines(30));
}

TEST(ChatPiecesExpandableText, SearchHitsAreMarkedWithFoldedMatching) {
    const QString text = QStringLiteral("Une CRÈME brûlée");
    // The end of the hit is what is checked: for creme the last amber column must lie where "Une
    // CRÈME" ends. A single e occurs in the text but gets no mark, and tarte does not occur at
    // all.
    const struct {
        const char *query;
        QString marked;  // the text before and of the hit, or none
    } cases[]{{"creme", "Une CRÈME"}, {"BRULEE", "Une CRÈME brûlée"}, {"e", {}}, {"tarte", {}}};
    const QFontMetricsF metrics(style().font);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.query);
        ExpandableText piece(3, text, style(), QLocale(QStringLiteral("en")));
        piece.setSearchQuery(QString::fromUtf8(c.query));
        const QList<int> amber = columnsWhere(painted(piece, 400), isAmber);
        if (c.marked.isEmpty()) {
            EXPECT_TRUE(amber.isEmpty());
            continue;
        }
        ASSERT_FALSE(amber.isEmpty());
        EXPECT_NEAR(amber.last(), metrics.horizontalAdvance(c.marked), 2);
    }
}

// The excerpt may cut a link: what shows of it still opens the whole address, and the "…" is no part of it.
TEST(ChatPiecesExpandableText, ALinkCutByTheExcerptOpensWhole) {
    const QString address = QStringLiteral("https://velmora.app/") + QString(400, u'p');
    // 1322 units, so it is cut. The space at 300 is too early to take the cut, which falls at 600,
    // inside the address: that starts at 301 and has 420 units, of which 299 show.
    const QString text = QString(300, u'a') + u' ' + address + u' ' + QString(600, u'b');
    ExpandableText piece(9, text, style(), QLocale(QStringLiteral("en")));
    ASSERT_TRUE(piece.hasControl());
    piece.heightForWidth(20000);  // one line
    const QFontMetricsF metrics(style().font);
    const int middle = static_cast<int>(metrics.height() / 2);
    const QString excerptStart = QString(300, u'a') + QStringLiteral(" https://velm");
    EXPECT_EQ(piece.hitAt(QPoint(static_cast<int>(metrics.horizontalAdvance(excerptStart)), middle)),
              (ChatRowHit{QStringLiteral("link"), address}));
    const QString shown = piece.accessibleText();
    ASSERT_TRUE(shown.endsWith(u"…"));
    // The middle of the "…", half its width back from the end of the line.
    const qreal ellipsis = metrics.horizontalAdvance(shown) - metrics.horizontalAdvance(QStringLiteral("…")) / 2;
    EXPECT_TRUE(piece.hitAt(QPoint(static_cast<int>(ellipsis), middle)).isEmpty());
}

// Every line of an excerpt shows, the last ones fading, none left out at the fade's edge.
TEST(ChatPiecesExpandableText, TheExcerptFadesWithoutLosingLines) {
    ExpandableText piece(11, lines(30), style(), QLocale(QStringLiteral("en")));
    const QImage image = painted(piece, 300);
    const int textBottom = static_cast<int>(QFontMetricsF(style().font).height() * 12);
    int blankRun = 0;
    int longestBlankRun = 0;
    QList<int> inkPerLine;
    for (int y = 0; y < textBottom; ++y) {
        int ink = 0;
        for (int x = 0; x < 300; ++x)
            ink += image.pixelColor(x, y).lightness() < 250;
        blankRun = ink ? 0 : blankRun + 1;
        longestBlankRun = std::max(longestBlankRun, blankRun);
    }
    // A line left out would leave a blank stretch of about a line height or more, while the gap
    // between two drawn lines stays below half of one.
    EXPECT_LT(longestBlankRun, QFontMetricsF(style().font).height() / 2);
    // The last line is drawn lighter than the first.
    const auto darkest = [&](int from, int to) {
        int value = 255;
        for (int y = from; y < to; ++y)
            for (int x = 0; x < 300; ++x)
                value = std::min(value, image.pixelColor(x, y).lightness());
        return value;
    };
    const int lineHeight = static_cast<int>(QFontMetricsF(style().font).height());
    EXPECT_GT(darkest(textBottom - lineHeight, textBottom), darkest(0, lineHeight) + 60);
}

TEST(ChatPiecesExpandableText, AHitBeyondTheExcerptShowsTheWholeText) {
    const QString text = lines(30) + QStringLiteral("\nthe needle");
    ExpandableText piece(4, text, style(), QLocale(QStringLiteral("en")));
    EXPECT_FALSE(piece.showsWhole());
    piece.setSearchQuery(QStringLiteral("line 3"));  // "line 3" is in the excerpt
    EXPECT_FALSE(piece.showsWhole());
    piece.setSearchQuery(QStringLiteral("NEEDLE"));
    EXPECT_TRUE(piece.showsWhole());
    EXPECT_TRUE(piece.hasControl());
    piece.setSearchQuery(std::nullopt);
    EXPECT_FALSE(piece.showsWhole());
}

TEST(ChatPiecesExpandableText, TheFooterNeverCoversText) {
    const QSize footer(60, 16);
    // The footer sits at the bottom right, where right-to-left text begins, so such text moves it
    // to a line of its own even when short.
    const struct {
        const char *name;
        QString text;
        bool ownLine;
    } cases[]{
        {"short text keeps the footer beside it", QStringLiteral("ok"), false},
        {"full last line moves the footer below", QString(38, u'm'), true},
        {"right-to-left text keeps its line free", QStringLiteral("שלום עולם"), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ExpandableText piece(5, c.text, style(footer), QLocale(QStringLiteral("en")));
        const int height = piece.heightForWidth(400);
        const QRect footerRect = piece.footerRect();
        EXPECT_EQ(footerRect.size(), footer);
        EXPECT_EQ(footerRect.bottom(), height - 1);
        EXPECT_EQ(footerRect.right(), 399);
        const QImage image = painted(piece, 400);
        const qreal lineHeight = QFontMetricsF(style().font).height();
        EXPECT_EQ(height > lineHeight + 1, c.ownLine);
        // The piece keeps the footer's room free but does not draw in it, so each pixel of the box
        // must still be white.
        for (int y = footerRect.top(); y <= footerRect.bottom(); ++y)
            for (int x = footerRect.left(); x <= footerRect.right(); ++x)
                ASSERT_EQ(image.pixelColor(x, y), QColor(Qt::white)) << x << "," << y;
        EXPECT_LE(piece.naturalWidth(), 400);
    }
}

TEST(ChatPiecesExpandableText, RightToLeftTextStartsAtTheRight) {
    ExpandableText piece(6, QStringLiteral("مرحبا بالعالم"), style(), QLocale(QStringLiteral("en")));
    const QList<int> ink = columnsWhere(painted(piece, 400), [](QColor c) { return c.lightness() < 128; });
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_GT(ink.first(), 200);
    EXPECT_GE(ink.last(), 395);
}

// In a right-to-left paragraph the link is found where it is drawn, and only there.
TEST(ChatPiecesExpandableText, LinksInRightToLeftTextAreFoundWhereDrawn) {
    const QString link = QStringLiteral("https://a.example/x");
    ExpandableText piece(10, QStringLiteral("ראו ") + link + QStringLiteral(" עכשיו"), style(), QLocale(QStringLiteral("en")));
    piece.heightForWidth(400);
    const QFontMetricsF metrics(style().font);
    const int middle = static_cast<int>(metrics.height() / 2);
    QList<int> linkColumns;
    for (int x = 0; x < 400; ++x)
        if (piece.hitAt(QPoint(x, middle)) == ChatRowHit{QStringLiteral("link"), link})
            linkColumns.append(x);
    ASSERT_FALSE(linkColumns.isEmpty());
    EXPECT_EQ(linkColumns.last() - linkColumns.first() + 1, linkColumns.size());  // one stretch
    EXPECT_NEAR(linkColumns.size(), metrics.horizontalAdvance(link), 3);
    // The line is set from the right, so its text begins at 400 less its width, and the link
    // cannot lie left of that.
    EXPECT_GT(linkColumns.first(), 400 - metrics.horizontalAdvance(piece.accessibleText()) - 1);
}

TEST(ChatPiecesExpandableText, EmojiAreDrawnInColour) {
    // Grey edges of black letters have no saturation; the lower bound on value drops near-black
    // pixels, whose saturation means little.
    const auto colourful = [](QColor c) { return c.saturation() > 100 && c.value() > 80; };
    // A heart is in colour only with the variation selector after it, and a digit only as part of
    // a keycap; alone, digits, #, * and the arrows stay text.
    const struct {
        const char *text;
        bool colour;
    } cases[]{
        {"party 🎉", true},       {"coffee ☕", true},        {"done ✅", true},   {"heart ❤️", true},
        {"keycap 1️⃣", true},      {"flag 🇫🇷", true},         {"toned 👍🏽", true}, {"#1 24*7 (c)", false},
        {"plain heart ❤", false}, {"arrows ← → and ✓", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        ExpandableText piece(7, QString::fromUtf8(c.text), style(), QLocale(QStringLiteral("en")));
        EXPECT_EQ(!columnsWhere(painted(piece, 400), colourful).isEmpty(), c.colour);
    }
}
