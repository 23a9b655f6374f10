/*
 * Searches on folded text and reports positions in the original. A query is trimmed and folded
 * once, then looked up in the folded form of each message; hits are sorted newest first and cut to
 * the limit. Only the messages kept are folded again with a map from folded to source units, which
 * turns a match into a source range. An excerpt is later cut around that range.
 */
#include "state/message_search.h"

#include "state/text_fold.h"

#include <algorithm>

namespace {

// The folded query, or an empty text when it is too short to search for.
QString searchableQuery(const QString &query) {
    QString folded = foldForSearch(query.trimmed());
    // The length is taken after folding, in UTF-16 units; callers treat the empty text as no
    // search.
    return folded.size() < 2 ? QString() : folded;
}

// The source range of a match in a folded text. The combining marks that
// follow the match in the source belong to it.
TextRange sourceRange(const FoldedText &folded, qsizetype at, qsizetype length, const QString &source) {
    // Needs a length of at least 1. The end comes from the last matched unit plus one, since
    // source and folded lengths can differ: if that unit stems from source index 3 and a combining
    // mark stands at 4, the end moves from 4 to 5.
    const qsizetype start = folded.sources[at];
    qsizetype end = folded.sources[at + length - 1] + 1;
    while (end < source.size() && isCombiningMark(source[end].unicode()))
        ++end;
    return {start, end};
}

bool searchable(const Message &message, const QDateTime &now) {
    return message.id >= 1 && !message.isSystem() && !message.isAlert() && !message.isDeleted() &&
           !message.isExpired(now) && !message.text.isEmpty();
}

QString collapseWhiteSpace(const QString &text) {
    QString collapsed;
    collapsed.reserve(text.size());
    bool inSpace = false;
    for (const QChar unit : text) {
        if (unit.isSpace()) {
            if (!inSpace)
                collapsed.append(u' ');
            inSpace = true;
        } else {
            collapsed.append(unit);
            inSpace = false;
        }
    }
    return collapsed;
}

}  // namespace

QList<MessageHit> searchMessages(const QList<QList<Message>> &lists, const QString &query, const QDateTime &now,
                                 qsizetype limit) {
    const QString folded = searchableQuery(query);
    if (folded.isEmpty() || limit <= 0)
        return {};

    struct Candidate {
        qint64 createdMs;
        qsizetype order;  // equal times keep the order of the lists
        // Points into `lists`, which stays unchanged during the search, so messages are copied
        // only for the hits kept.
        const Message *message;
    };
    std::vector<Candidate> candidates;
    qsizetype order = 0;
    for (const QList<Message> &list : lists) {
        for (const Message &message : list) {
            if (!searchable(message, now))
                continue;
            if (message.searchText.get(message.text, foldForSearch).contains(folded))
                candidates.push_back({message.createdAt.toMSecsSinceEpoch(), order++, &message});
        }
    }

    const auto newestFirst = [](const Candidate &a, const Candidate &b) {
        // partial_sort is not stable, so the running number decides between equal times.
        return a.createdMs != b.createdMs ? a.createdMs > b.createdMs : a.order < b.order;
    };
    const auto kept = std::min<std::size_t>(candidates.size(), std::size_t(limit));
    std::partial_sort(candidates.begin(), candidates.begin() + kept, candidates.end(), newestFirst);

    QList<MessageHit> hits;
    hits.reserve(kept);
    for (std::size_t i = 0; i < kept; ++i) {
        const Message &message = *candidates[i].message;
        const FoldedText text = foldWithSources(message.text);
        // The position is used unchecked as an index, so foldWithSources has to yield the same
        // text as foldForSearch, by which the candidate was chosen.
        const TextRange range = sourceRange(text, text.text.indexOf(folded), folded.size(), message.text);
        hits.append(MessageHit{message, range.start, range.end});
    }
    return hits;
}

QList<TextRange> matchRanges(const QString &text, const QString &query) {
    const QString folded = searchableQuery(query);
    if (folded.isEmpty())
        return {};
    const FoldedText foldedText = foldWithSources(text);
    QList<TextRange> ranges;
    // Goes on behind each match, so ranges come from separate matches: "aa" in "aaaa" is found at
    // 0 and 2, not at 1.
    for (qsizetype at = foldedText.text.indexOf(folded); at >= 0;
         at = foldedText.text.indexOf(folded, at + folded.size()))
        ranges.append(sourceRange(foldedText, at, folded.size(), text));
    return ranges;
}

MessageHit::Excerpt MessageHit::excerpt() const {
    const QString &text = message.text;
    // Up to 24 units lead the match, starting at a whole word if possible: with start 100, from is
    // 76, and a space at 80 moves it to 81. Without a space before the match, the start only steps
    // over the second half of a surrogate pair.
    qsizetype from = std::max<qsizetype>(start - 24, 0);
    if (from > 0) {
        const qsizetype space = text.indexOf(u' ', from);
        if (space >= 0 && space < start)
            from = space + 1;
        else if (text[from].isLowSurrogate())
            ++from;
    }
    // A low surrogate at the cut means that its pair would be split, so the first half is left out
    // too.
    qsizetype to = end + 200;
    if (to < text.size() && text[to].isLowSurrogate())
        to = end + 199;
    else if (to >= text.size())
        to = text.size();

    Excerpt excerpt{collapseWhiteSpace(text.mid(from, start - from)), collapseWhiteSpace(text.mid(start, end - start)),
                    collapseWhiteSpace(text.mid(end, to - end))};
    // The ellipsis marks a real cut only: a match at 24 or earlier has from 0 and gets none in
    // front.
    if (from > 0)
        excerpt.before.prepend(u'…');
    if (to < text.size())
        excerpt.after.append(u'…');
    return excerpt;
}
