/*
 * Picks the links of a text that may be opened and cuts the text into stretches at the borders of
 * hits and links. A stretch names its link by index, so it is valid only with the same list that
 * was handed to textSpans.
 */
#include "screens/chat/painted/text_spans.h"

#include "state/links.h"

#include <algorithm>

QList<TextLink> openableLinks(const QString &text) {
    QList<TextLink> links;
    for (const TextRange &range : findLinks(text)) {
        const auto url = linkUri(text.mid(range.start, range.end - range.start));
        if (!url)
            continue;
        const QString scheme = url->scheme();
        if (scheme == u"http" || scheme == u"https" || scheme == u"mailto")
            links.append({range, *url});
    }
    return links;
}

QList<TextSpan> textSpans(qsizetype length, const QList<TextRange> &hits, const QList<TextLink> &links) {
    // Length 10 with a hit 2..5 and a link 4..8 gives the borders 0, 2, 4, 5, 8, 10: five
    // stretches, of which 4..5 has both looks.
    QList<qsizetype> borders{0, length};
    const auto addBorders = [&](const TextRange &range) {
        if (range.start >= length)
            return;
        borders.append(range.start);
        borders.append(std::clamp(range.end, range.start, length));
    };
    for (const TextRange &hit : hits)
        addBorders(hit);
    for (const TextLink &link : links)
        addBorders(link.range);
    std::ranges::sort(borders);
    // Without equal neighbours no stretch is empty; a length of 0 leaves one border and so no
    // stretches.
    borders.erase(std::unique(borders.begin(), borders.end()), borders.end());

    QList<TextSpan> spans;
    for (qsizetype i = 0; i + 1 < borders.size(); ++i) {
        TextSpan span{{borders[i], borders[i + 1]}};
        const auto covers = [&span](const TextRange &range) {
            return range.start <= span.range.start && range.end >= span.range.end;
        };
        span.hit = std::ranges::any_of(hits, covers);
        for (qsizetype j = 0; j < links.size() && span.link < 0; ++j)
            if (covers(links[j].range))
                span.link = static_cast<int>(j);
        spans.append(span);
    }
    return spans;
}
