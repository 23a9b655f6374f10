/*
 * Builds the terms' list of points and the acceptance sentence with its links, and tells whether a
 * window is roomy. The sentence is cut by acceptPieces(), rebuilt as rich text, and its link
 * addresses are the document kinds themselves, so a click can go straight to openLegal(). Texts
 * and colours are read once during construction; a later change of language or theme does not
 * reach widgets already built.
 */
#include "screens/terms/terms_parts.h"

#include "api/detached.h"
#include "l10n/l10n.h"
#include "screens/auth/auth_state.h"
#include "screens/terms/accept_sentence.h"
#include "screens/terms/legal_page.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"
#include "widgets/text_label.h"

#include <QGridLayout>
#include <QLoggingCategory>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

Q_LOGGING_CATEGORY(lcTerms, "velmora.screens.terms")

QWidget *termsPoints(const QString &language, bool withEncryption) {
    struct Row {
        const char *icon;
        const char *word;
    };
    QList<Row> rows;
    // The encryption point comes first when asked for; the other two are always there, so the grid
    // has two or three rows.
    if (withEncryption)
        rows.append(Row{"lock_outline", "e2ee"});
    rows.append(Row{"gavel", "content"});
    rows.append(Row{"person_off", "sanctions"});
    const Theme &theme = Theme::current();
    auto *points = new QWidget;
    points->setObjectName(QStringLiteral("terms-points"));
    auto *grid = new QGridLayout(points);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(12);
    for (int index = 0; index < rows.size(); ++index) {
        // The word forms both translation keys: "gavel" is paired with "content", which gives
        // "terms_row_content" for the heading and "terms_row_content_sub" for the text below it.
        const QString key = QStringLiteral("terms_row_") + QString::fromLatin1(rows[index].word);
        auto *icon = new QLabel;
        icon->setPixmap(toolkit::icon(QString::fromLatin1(rows[index].icon), theme.color(ColorRole::primary), 24).pixmap(24, 24));
        grid->addWidget(icon, index, 0, Qt::AlignTop);
        auto *texts = new QWidget;
        auto *column = new QVBoxLayout(texts);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        column->addWidget(plainTextLabel(l10n::trLang(language, key), TextStyle::bodyLarge, ColorRole::onSurface));
        column->addWidget(plainTextLabel(l10n::trLang(language, key + QStringLiteral("_sub")), TextStyle::bodyMedium,
                                         ColorRole::onSurfaceVariant));
        grid->addWidget(texts, index, 1);
    }
    // The text column takes the spare width, which leaves the icon column as narrow as its icons.
    grid->setColumnStretch(1, 1);
    return points;
}

AcceptText::AcceptText(AuthState &state, QWidget *parent) : QLabel(parent) {
    setObjectName(QStringLiteral("terms-accept"));
    const Theme &theme = Theme::current();
    const QString language = state.language();
    QString html;
    for (const AcceptPiece &piece : acceptPieces(l10n::trLang(language, QStringLiteral("terms_accept")))) {
        if (!piece.link) {
            // The label shows rich text, so a "<" or "&" in the translation must be escaped to
            // appear as written.
            html += piece.text.toHtmlEscaped();
            continue;
        }
        const QString title = l10n::trLang(language, piece.text == u"terms" ? QStringLiteral("terms_of_use")
                                                                             : QStringLiteral("privacy_policy"));
        // The address is the bare marker word, "terms" or "privacy", which linkActivated hands
        // back as the kind. All three values are filled in by one call, so a percent sign and
        // digit in a title are left alone.
        html += QStringLiteral("<a href=\"%1\" style=\"color:%2; text-decoration:underline\">%3</a>")
                    .arg(piece.text, theme.color(ColorRole::primary).name(), acceptLinkText(title, language).toHtmlEscaped());
    }
    setTextFormat(Qt::RichText);
    setText(html);
    setWordWrap(true);
    setAlignment(Qt::AlignHCenter);
    setFont(theme.font(TextStyle::bodySmall));
    // The palette colours the plain words only; the links carry their own colour in the HTML.
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, theme.color(ColorRole::onSurfaceVariant));
    setPalette(palette);
    setContentsMargins(0, 0, 0, 10);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The handler keeps a reference to the state, which must therefore outlive this label. The
    // label is also the context from which openLegal() looks for the overlay host.
    connect(this, &QLabel::linkActivated, this, [this, &state](const QString &kind) {
        runDetached(openLegal(this, state, kind), lcTerms(), "legal page: ");
    });
}

bool roomy(const QWidget *view) {
    // Text here scales with the screen's density, which logical pixels already
    // take into account: the text scale is 1.
    return roomyHeight(view->window()->height(), 1.0);
}
