#pragma once

#include "screens/settings/live_settings_page.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>

class AppState;
class QVariantAnimation;
namespace toolkit {
class Router;
}

// The assistant's face at a size, with a green dot on its lower right edge
// while it is online (accessible as "online", key "assistant-online").
class AssistantAvatar : public QWidget {
    Q_OBJECT
public:
    AssistantAvatar(int size, bool online, QWidget *parent = nullptr);
};

// Three dots that light up one after another while an answer is awaited;
// still, at the same opacity, while animations are reduced.
class AssistantDots : public QWidget {
    Q_OBJECT
public:
    explicit AssistantDots(QWidget *parent = nullptr);

    // The opacity of dot `index` (0 to 2) at the cycle's value (0 to 1).
    static qreal opacity(int index, qreal value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void follow();

    QVariantAnimation *_cycle;
};

// A speech bubble of the user (right, primary container) or of the assistant
// (left, high surface container), at most 88 % of the row (560 beyond 700);
// a bubble that fills takes that width whatever its content.
class AssistantBubble : public QWidget {
    Q_OBJECT
public:
    AssistantBubble(bool mine, QWidget *content, bool fill = false, QWidget *parent = nullptr);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    bool _fill;
    QWidget *_box;
};

// The notice that the assistant is not allowed yet: an open padlock, the
// text and the link "more", which runs `more`.
QWidget *assistantConsentNotice(const QLocale &locale, std::function<void()> more);

// The page about the assistant: its face, whether it is online and the way to
// its help article.
class AssistantInfoPage : public LiveSettingsPage {
    Q_OBJECT
public:
    explicit AssistantInfoPage(AppState &state, QWidget *parent = nullptr);

protected:
    QList<QWidget *> content() override;
};

// The tip of the conversation list for a new account: a tap opens the
// assistant, the cross ends the tip.
QAbstractButton *assistantTip(AppState &state, toolkit::Router *router, QWidget *parent = nullptr);
