/*
 * Turns a help text into a widget in three passes: the text is split into lines, each line into
 * plain pieces and page mentions, and the pieces into rich text for one label per line. A link
 * carries just a page's path through the label; the full web address is put together when the link
 * is activated, in the language the owning widget has at that moment.
 */
#include "screens/help/help_text.h"

#include "l10n/languages.h"
#include "platform/url_launcher.h"
#include "toolkit/theme.h"
#include "widgets/text_label.h"

#include <QGridLayout>
#include <QLabel>
#include <QRegularExpression>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

QList<HelpLine> helpLines(const QString &text) {
    // "3) Open" gives the number "3." and the text "Open". White space must follow the mark and
    // the number has at most two digits, so "3.5 GB" and "2024. Later" stay plain lines.
    static const QRegularExpression step(QStringLiteral("\\A(\\d{1,2})[.)]\\s+(.*)\\z"),
                                         QRegularExpression::DotMatchesEverythingOption);
    QList<HelpLine> lines;
    for (const QString &raw : text.split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        if (const QRegularExpressionMatch match = step.match(line); match.hasMatch())
            lines.append({match.captured(1) + u'.', match.captured(2)});
        else
            lines.append({QString(), line});
    }
    return lines;
}

QList<HelpPiece> helpPieces(const QString &line) {
    // The host alone or with one of the two paths counts as a mention. The lookahead refuses a
    // match that runs on into a longer path, name or domain, so "/status/old" after the host gives
    // no link, while a full stop ending the sentence is left outside it.
    static const QRegularExpression mention(
        QStringLiteral("(?:https://)?%1((?:/(?:download|status))?)(?![\\w/@-]|\\.\\w)")
            .arg(QRegularExpression::escape(QString::fromLatin1(kHelpWebHost))),
        QRegularExpression::CaseInsensitiveOption);
    QList<HelpPiece> pieces;
    qsizetype from = 0;
    for (QRegularExpressionMatchIterator matches = mention.globalMatch(line); matches.hasNext();) {
        const QRegularExpressionMatch match = matches.next();
        if (match.capturedStart() > from)
            pieces.append({line.mid(from, match.capturedStart() - from), std::nullopt});
        // The path is lowered because matching ignores case. For the bare host it is an empty
        // string, not nullopt, so the piece still becomes a link.
        pieces.append({match.captured(), match.captured(1).toLower()});
        from = match.capturedEnd();
    }
    if (from < line.size())
        pieces.append({line.mid(from), std::nullopt});
    return pieces;
}

QUrl helpWebAddress(const QString &path, const QString &language) {
    QUrl address;
    address.setScheme(QStringLiteral("https"));
    address.setHost(QString::fromLatin1(kHelpWebHost));
    address.setPath(path);
    address.setQuery(QStringLiteral("lang=") + QString::fromUtf8(QUrl::toPercentEncoding(language)));
    return address;
}

namespace {

// The line as rich text of our own making: plain pieces escaped, mentions as
// links whose target is their path.
QString lineMarkup(const QString &line) {
    const QString linkColor = Theme::current().color(ColorRole::primary).name();
    QString markup;
    for (const HelpPiece &piece : helpPieces(line)) {
        if (piece.path)
            markup += QStringLiteral("<a href=\"path:%1\" style=\"color:%2; text-decoration:underline\">%3</a>")
                          .arg(*piece.path, linkColor, piece.text.toHtmlEscaped());
        else
            markup += piece.text.toHtmlEscaped();
    }
    return markup;
}

QLabel *lineLabel(const QString &line, bool selectable, QWidget *owner) {
    auto *label = plainTextLabel(QString(), TextStyle::bodyLarge, ColorRole::onSurface);
    label->setTextFormat(Qt::RichText);
    label->setText(lineMarkup(line));
    label->setAccessibleName(line);
    Qt::TextInteractionFlags flags = Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard;
    if (selectable)
        flags |= Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard;
    label->setTextInteractionFlags(flags);
    // QLabel emits linkActivated only while it does not open links itself.
    label->setOpenExternalLinks(false);
    QObject::connect(label, &QLabel::linkActivated, owner, [owner](const QString &target) {
        const QString language = l10n::languageOf(owner->locale());
        // Cuts the five characters of the prefix; sizeof also counts the closing zero, hence the
        // minus one. "path:/status" becomes "/status", and "path:" an empty path.
        openExternal(helpWebAddress(target.mid(int(sizeof("path:")) - 1), language));
    });
    return label;
}

}  // namespace

HelpText::HelpText(const QString &text, bool selectable, QWidget *parent) : QWidget(parent) {
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(8);
    grid->setColumnStretch(1, 1);
    int row = 0;
    for (const HelpLine &line : helpLines(text)) {
        QLabel *label = lineLabel(line.text, selectable, this);
        if (line.number.isEmpty()) {
            grid->addWidget(label, row++, 0, 1, 2);
            continue;
        }
        QLabel *number = plainTextLabel(line.number, TextStyle::bodyLarge, ColorRole::primary);
        number->setMinimumWidth(22);
        number->setAlignment(Qt::AlignRight | Qt::AlignTop);
        // Number and text share a row, so the row advances only with the text.
        grid->addWidget(number, row, 0, Qt::AlignTop);
        grid->addWidget(label, row++, 1);
    }
}
