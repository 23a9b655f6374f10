#pragma once

#include "state/assistant_turn.h"
#include "state/help_article.h"

#include <QWidget>

#include <optional>
#include <utility>

class AppState;
class QPlainTextEdit;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class KitButton;
namespace toolkit {
class Router;
}

// The text shown for a failed turn's error code: "err_" and the code in the
// interface language, else the assistant's unavailability.
QString assistantErrorText(const QString &language, const QString &code);

// The conversation with the assistant: its turns, the suggestions while it is
// empty, the consent notice until the account allows it, and the input row.
// With the back flag (the narrow layout), a back arrow leads to "/".
class AssistantView : public QWidget {
    Q_OBJECT
public:
    static const QStringList kSuggestions;

    AssistantView(AppState &state, toolkit::Router *router, bool back, QWidget *parent = nullptr);

    // Answers a suggestion locally from its article.
    void answerLocally(const HelpArticle &article);
    // Sends the field's text as the send button does.
    void send();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *appBar(bool back);
    QWidget *chat();
    QWidget *unavailable();
    QList<QWidget *> turnWidgets();
    QWidget *turnView(int index, const AssistantTurn &turn);
    QWidget *answerBubble(int index, const AssistantTurn &turn);
    QWidget *ratingRow(int index, const AssistantTurn &turn);
    QWidget *hello();
    QWidget *consentNotice();
    bool tall() const;
    void rebuild();
    void rebuildTurns();
    void refreshInput();
    void clear();
    QString text(const QString &key) const;

    AppState &_state;
    toolkit::Router *_router;
    QList<HelpArticle> _articles;
    bool _consenting = false;
    bool _available = false;
    QToolButton *_clear = nullptr;
    QWidget *_body = nullptr;
    QScrollArea *_scroll = nullptr;
    QVBoxLayout *_turns = nullptr;
    QWidget *_fixedConsent = nullptr;
    QPlainTextEdit *_field = nullptr;
    KitButton *_send = nullptr;
    bool _wasTall = false;
    // What the list shows, to draw it anew only when that changes.
    std::optional<std::pair<QList<AssistantTurn>, bool>> _shown;
};
