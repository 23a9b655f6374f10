/*
 * Splits a text into grapheme clusters and counts those that are emoji, giving up with 0 at the
 * fourth emoji or at the first cluster that is something else. A cluster counts when all its code
 * points may occur in an emoji and at least one of them is a core.
 */
#include "screens/chat/list/message_bubble.h"

#include <QTextBoundaryFinder>

#include <unicode/uchar.h>

namespace {

bool pictographic(char32_t c) { return u_hasBinaryProperty(UChar32(c), UCHAR_EXTENDED_PICTOGRAPHIC); }
bool regionalIndicator(char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }

bool emojiPart(char32_t c) {
    return pictographic(c) || (c >= 0x1F3FB && c <= 0x1F3FF) || regionalIndicator(c) || (c >= 0xE0020 && c <= 0xE007F) ||
           c == 0x200D || c == 0xFE0F || c == 0x20E3 || c == U'#' || c == U'*' || (c >= U'0' && c <= U'9');
}

// Digits, # and * may occur in an emoji because keycaps start with them, but they are no core. A
// plain 7 therefore gives 0, while a 7 followed by U+20E3 counts as one.
bool emojiCore(char32_t c) { return pictographic(c) || regionalIndicator(c) || c == 0x20E3; }

} // namespace

int MessageBubble::jumboEmojiCount(const QString &text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > 64)
        return 0;
    int count = 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, trimmed);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const QStringView cluster = QStringView(trimmed).mid(start, finder.position() - start);
        start = finder.position();
        if (cluster.trimmed().isEmpty())
            continue;
        bool core = false;
        for (const char32_t c : cluster.toUcs4()) {
            if (!emojiPart(c))
                return 0;
            core = core || emojiCore(c);
        }
        if (!core || ++count > 3)
            return 0;
    }
    return count;
}
