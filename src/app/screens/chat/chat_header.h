#pragma once

#include "screens/chat/chat_facts.h"

#include <QAbstractButton>
#include <QWidget>

class AppState;
class ElidedLabel;

// The conversation's header: the back button of a standalone screen, the
// avatar, the title with the encryption and muted marks, the subtitle
// (typing, presence, verification), and the overflow menu.
class ChatHeader : public QWidget {
    Q_OBJECT
public:
    ChatHeader(AppState &state, const ChatFacts &chat, bool standalone, QWidget *parent = nullptr);

    // What the header shows; a change of it builds a new header.
    static QString signature(AppState &state, const ChatFacts &chat, const QLocale &locale);

Q_SIGNALS:
    void backRequested();
    void menuRequested(QWidget *anchor);
    void encryptionRequested();
    void groupInfoRequested();
    void profileRequested(qint64 userId);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The header's avatar and lines as one tappable area, when it reacts at all:
// a click, Space or a screen reader's press.
class TitleArea : public QAbstractButton {
    Q_OBJECT
public:
    explicit TitleArea(bool reacts, QWidget *parent = nullptr);

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
};

// Whether the overflow menu exists: a group, no peer, or the system conversation.
bool chatHasMenu(const ChatFacts &chat);
