/*
 * Decides whether a message text is shown whole or shortened, and finds the cut with one pass
 * forward for line breaks and one backward for white space.
 */
#include "screens/chat/painted/text_excerpt.h"

namespace {

constexpr qsizetype wholeUnits = 1000;
constexpr qsizetype wholeLines = 20;
constexpr qsizetype excerptUnits = 600;
constexpr qsizetype excerptLines = 12;

}  // namespace

std::optional<QString> textExcerpt(const QString &text) {
    if (text.size() <= wholeUnits && text.count(u'\n') + 1 <= wholeLines)
        return std::nullopt;
    const qsizetype limit = std::min(excerptUnits, text.size());
    qsizetype cut = limit;
    qsizetype breaks = 0;
    for (qsizetype at = 0; at < limit; ++at) {
        if (text[at] == u'\n' && ++breaks == excerptLines) {
            cut = at;
            break;
        }
    }
    // With a cut at 600, a white space counts only beyond unit 420; an earlier one, as before a
    // very long word, leaves the cut where it was.
    for (qsizetype at = std::min(cut, text.size() - 1); at >= 0; --at) {
        if (text[at].isSpace()) {
            if (at > 0.7 * cut)
                cut = at;
            break;
        }
    }
    if (cut > 0 && text[cut - 1].isHighSurrogate())
        --cut;
    QString excerpt = text.left(cut);
    while (!excerpt.isEmpty() && excerpt.back().isSpace())
        excerpt.chop(1);
    return excerpt;
}
