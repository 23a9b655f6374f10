// Text cut into a few lines with an ellipsis: every line fits, nothing is
// lost or repeated before the cut, and the ellipsis shows exactly when the
// text goes on, in either direction of writing.
#include "toolkit/elided_text.h"
#include "toolkit/emoji_text.h"

#include <QFont>
#include <QTextLayout>

namespace {

// A text, the lines it may take and whether it is expected to be cut. The name becomes part of the
// test's name, so it must be unique and hold only letters, digits and underscores.
struct Case {
    const char *name;
    QString text;
    int maxLines;
    bool cut;
};

// Measures a line by laying it out again with the toolkit's emoji formats, so that emoji count at
// the width those formats give them.
qreal drawnWidth(const QString &line, const QFont &font) {
    QTextLayout layout(line, font);
    layout.setFormats(toolkit::emojiRanges(line));
    layout.beginLayout();
    QTextLine one = layout.createLine();
    // Far wider than any case's text, so the line does not wrap and its natural width is that of
    // the whole string.
    one.setLineWidth(1e6);
    layout.endLayout();
    return one.naturalTextWidth();
}

class ElidedLines : public ::testing::TestWithParam<Case> {};

} // namespace

TEST_P(ElidedLines, FitTheWidthAndEndInAnEllipsisOnlyWhenCut) {
    const Case c = GetParam();
    QFont font;
    font.setPixelSize(14);
    constexpr qreal width = 160;
    const QStringList lines = toolkit::elidedLines(c.text, font, width, c.maxLines);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_LE(lines.size(), c.maxLines);
    QString joined;
    for (const QString &line : lines) {
        // Half a pixel is allowed for rounding in the text measurement.
        EXPECT_LE(drawnWidth(line, font), width + 0.5) << line.toStdString();
        joined += line;
    }
    EXPECT_EQ(lines.last().endsWith(QStringLiteral("…")), c.cut);
    // The ellipsis is one UTF-16 unit and no part of the source text.
    if (c.cut)
        joined.chop(1);
    // White space at a line break may be dropped, so it is removed from both sides. "First" and
    // "Second…" then join to "FirstSecond", which must begin "FirstSecondThird"; an uncut text
    // must match in full.
    QString whole = c.text;
    whole.remove(QRegularExpression(QStringLiteral("\\s")));
    joined.remove(QRegularExpression(QStringLiteral("\\s")));
    EXPECT_TRUE(c.cut ? whole.startsWith(joined) : whole == joined) << joined.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ElidedLines,
    ::testing::Values(Case{"short", QStringLiteral("See you"), 2, false},
                      Case{"two_lines", QStringLiteral("See you tomorrow at the harbour, bring"), 2, false},
                      Case{"long", QStringLiteral("See you tomorrow at the harbour, bring the bread and the cheese and the map"), 2, true},
                      Case{"one_word_too_long", QStringLiteral("Straßenbahnhaltestellenüberdachung"), 1, true},
                      Case{"line_breaks", QStringLiteral("First\nSecond\nThird"), 2, true},
                      Case{"arabic", QStringLiteral("مرحبا! هل أنت مستعد للرحلة؟ سنبحر غدا في الصباح الباكر"), 1, true},
                      Case{"emoji", QStringLiteral("🎉🎉🎉🎉🎉🎉🎉🎉🎉🎉🎉🎉🎉🎉🎉🎉"), 1, true}),
    [](const auto &info) { return std::string(info.param.name); });
