#pragma once

#include "l10n/l10n.h"
#include "state/help_article.h"
#include "widgets/settings_page.h"

class AppState;
class QAction;
class QLineEdit;

// The help: a search field over the articles by section, the ways to the
// assistant and the team, the assistant's consent and the documents; with a
// query, the articles found and the other ways below them.
class HelpScreen : public SettingsScaffold {
    Q_OBJECT
public:
    explicit HelpScreen(AppState &state, QWidget *parent = nullptr);

private:
    void rebuild();
    // What the screen shows of the state, to rebuild only when it changes.
    QString shownState() const;
    QString text(const QString &key, const l10n::Params &params = {}) const;
    QList<HelpArticle> shownArticles() const;
    QWidget *articleTile(const HelpArticle &article);
    QWidget *helpCard(const QString &query);
    QList<QWidget *> browse(const QList<HelpArticle> &articles);
    QList<QWidget *> found(const QList<HelpArticle> &articles, const QString &query);
    QList<QWidget *> consent();
    QList<QWidget *> documents();
    void changeConsent(bool allowed);

    AppState &_state;
    QList<HelpArticle> _articles;
    QLineEdit *_search;
    QAction *_clear;
    SettingsColumn *_column;
    QString _shown;
};
