#pragma once

#include <QList>
#include <QString>
#include <QUrl>

// The markup of the service's legal documents: bold passages, links and five
// character entities; everything else is dropped. No display needed.

// The text without tags, entities decoded ("&amp;" last).
QString legalPlain(const QString &text);

// Where a link of a legal document leads.
struct LegalTarget {
    enum class Kind {
        none,      // nothing opens: the link shows as plain text
        document,  // the legal page of `document` opens inside the application
        browser,   // `url` opens in the external browser
    };
    Kind kind = Kind::none;
    QString document;
    QUrl url;
};

// "/privacy" and "/terms" open that document; another path beginning with
// "/" opens on the service (base URL, the path, "?lang=" and the language);
// any other address opens unchanged, but only an http, https or mailto one.
LegalTarget legalTarget(const QString &href, const QString &baseUrl, const QString &language);

// One run of a paragraph: plain text, a bold passage, or a link with its target.
struct LegalSpan {
    enum class Kind { plain, bold, link };
    Kind kind = Kind::plain;
    QString text;
    LegalTarget target;
};

// The runs of one paragraph, item or closing text, their texts plain.
QList<LegalSpan> legalSpans(const QString &text, const QString &baseUrl, const QString &language);

// Rich text for a label: every run escaped, bold runs in semi-bold, links
// underlined in `linkColor` with "#<index of the span>" as their address.
QString legalRichText(const QList<LegalSpan> &spans, const QString &linkColor);
