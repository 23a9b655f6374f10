/*
 * Fills an article's page from the stored HelpArticle and the state as it stands at each build.
 * The constructor keeps the article and starts the first build; content() then picks title and
 * body for the current locale and checks the links and the assistant anew, so nothing about them
 * is cached between builds.
 */
#include "screens/help/help_article_page.h"

#include "l10n/languages.h"
#include "screens/help/help_link_tile.h"
#include "screens/help/help_links.h"
#include "screens/help/help_open.h"
#include "screens/help/help_text.h"
#include "state/app_state.h"
#include "toolkit/theme.h"
#include "widgets/buttons.h"
#include "widgets/text_label.h"

#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::TextStyle;

HelpArticlePage::HelpArticlePage(AppState &state, HelpArticle article, QWidget *parent)
    : LiveSettingsPage(state, QStringLiteral("help"), {}, parent), _article(std::move(article)) {
    setObjectName(QStringLiteral("help-article"));
    // The override of content() is out of reach until the base constructor has finished, and
    // _article is set only after it, so the first build starts here.
    rebuild();
}

QList<QWidget *> HelpArticlePage::content() {
    const QString lang = state().locale();
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(20, 8, 20, 8);
    layout->setSpacing(12);
    QLabel *title = plainTextLabel(_article.title(lang), TextStyle::titleLarge, ColorRole::onSurface);
    title->setObjectName(QStringLiteral("help-article-title"));
    title->setAccessibleName(title->text());
    layout->addWidget(title);
    auto *body = new HelpText(_article.body(lang));
    body->setObjectName(QStringLiteral("help-article-body"));
    layout->addWidget(body);
    layout->addSpacing(4);
    // The article's own order is kept, and a link that is not available leaves no gap, since no
    // tile is made for it.
    for (const QString &id : _article.links)
        if (helpLinkAvailable(state(), id))
            layout->addWidget(new HelpLinkTile(state(), id));
    if (state().assistantAvailable() && _article.id != u"assistant") {
        auto *ask = new KitButton(text(QStringLiteral("assistant_ask")), KitButton::Style::text);
        ask->setLeadingIcon(QStringLiteral("forum"));
        ask->setObjectName(QStringLiteral("help-ask"));
        // No question is passed, so openAssistant() empties any draft kept from before.
        connect(ask, &QAbstractButton::clicked, this, [this] { openAssistant(this, state()); });
        layout->addWidget(ask, 0, Qt::AlignLeft);
    }
    return {column};
}
