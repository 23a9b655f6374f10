/*
 * Turns the markup of a legal paragraph into typed spans and those into rich text for a label.
 * legalSpans() finds bold passages and links, has legalTarget() decide where each link leads, and
 * strips what remains through legalPlain(). legalRichText() then builds fresh HTML from the
 * escaped span texts, so none of the source's own tags reach the label.
 */
#include "screens/terms/legal_text.h"

#include <QRegularExpression>

QString legalPlain(const QString &text) {
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    QString plain = text;
    // Tags go before entities are decoded; the other way round "&lt;b&gt;" would turn into a tag
    // and vanish instead of showing as "<b>".
    plain.remove(tag);
    plain.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    plain.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    plain.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    plain.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    plain.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    // Decoded last so that "&amp;lt;" ends as the text "&lt;" and is not decoded a second time to
    // "<".
    plain.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return plain;
}

LegalTarget legalTarget(const QString &href, const QString &baseUrl, const QString &language) {
    if (href == u"/privacy" || href == u"/terms")
        return {LegalTarget::Kind::document, href.mid(1), {}};
    const QUrl url = href.startsWith(u'/')
                         ? QUrl(baseUrl + href + QStringLiteral("?lang=") + language, QUrl::StrictMode)
                         : QUrl(href, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    const bool allowed = scheme == u"http" || scheme == u"https" || scheme == u"mailto";
    // A mailto address has no host, so only web addresses must have one. A relative address such
    // as "page.html" has no scheme and gets no target.
    if (!url.isValid() || !allowed || (scheme != u"mailto" && url.host().isEmpty()))
        return {};
    return {LegalTarget::Kind::browser, {}, url};
}

QList<LegalSpan> legalSpans(const QString &text, const QString &baseUrl, const QString &language) {
    // The lazy groups stop at the first closing tag. The dot does not match a line break, so a
    // passage that spans lines is no match and ends as plain text without its tags.
    static const QRegularExpression markup(QStringLiteral("<b>(.*?)</b>|<a href=\"([^\"]*)\">(.*?)</a>"));
    QList<LegalSpan> spans;
    const auto plain = [&spans](const QString &piece) {
        if (!piece.isEmpty())
            spans.append({LegalSpan::Kind::plain, legalPlain(piece), {}});
    };
    qsizetype at = 0;
    for (auto it = markup.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        plain(text.mid(at, match.capturedStart() - at));
        at = match.capturedEnd();
        // Group 1 starts at -1 when the link alternative matched. Testing the position, not the
        // text, keeps an empty bold passage from being read as a link.
        if (match.capturedStart(1) >= 0) {
            spans.append({LegalSpan::Kind::bold, legalPlain(match.captured(1)), {}});
            continue;
        }
        const LegalTarget target = legalTarget(match.captured(2), baseUrl, language);
        // A link without a usable target keeps its words but becomes plain text.
        const LegalSpan::Kind kind = target.kind == LegalTarget::Kind::none ? LegalSpan::Kind::plain : LegalSpan::Kind::link;
        spans.append({kind, legalPlain(match.captured(3)), target});
    }
    plain(text.mid(at));
    return spans;
}

QString legalRichText(const QList<LegalSpan> &spans, const QString &linkColor) {
    // Spaces and line breaks stay as written, also next to a link.
    QString html = QStringLiteral("<span style=\"white-space:pre-wrap\">");
    for (qsizetype index = 0; index < spans.size(); ++index) {
        const LegalSpan &span = spans.at(index);
        const QString escaped = span.text.toHtmlEscaped();
        switch (span.kind) {
        case LegalSpan::Kind::plain:
            html += escaped;
            break;
        case LegalSpan::Kind::bold:
            html += QStringLiteral("<span style=\"font-weight:600\">%1</span>").arg(escaped);
            break;
        case LegalSpan::Kind::link:
            // The index is filled in first, then colour and text in one call, so a "%2" inside the
            // text is not taken for a place marker.
            html += QStringLiteral("<a href=\"#%1\" style=\"color:%2; text-decoration:underline\">%3</a>")
                        .arg(index)
                        .arg(linkColor, escaped);
            break;
        }
    }
    return html + QStringLiteral("</span>");
}
