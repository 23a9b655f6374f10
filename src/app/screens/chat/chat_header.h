#pragma once

#include "screens/chat/chat_facts.h"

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

protected:
    void paintEvent(QPaintEvent *event) override;
};

// Whether the overflow menu exists: a group, no peer, or the system conversation.
bool chatHasMenu(const ChatFacts &chat);
