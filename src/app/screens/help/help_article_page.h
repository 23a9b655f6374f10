#pragma once

#include "screens/settings/live_settings_page.h"
#include "state/help_article.h"

// The page of one help article: its title, its text, the help links it
// names that are available now and, while the assistant is available, a way
// to ask it.
class HelpArticlePage : public LiveSettingsPage {
    Q_OBJECT
public:
    HelpArticlePage(AppState &state, HelpArticle article, QWidget *parent = nullptr);

protected:
    QList<QWidget *> content() override;

private:
    HelpArticle _article;
};
