#pragma once

#include <QAbstractButton>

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
    void groupInfoRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The header's avatar and lines as one tappable area, when it reacts at all.
class TitleArea : public QAbstractButton {
    Q_OBJECT
public:
    // A group's area is a button that opens the group's information page,
    // for the pointer, the keyboard and a screen reader; any other is inert.
    explicit TitleArea(bool reacts, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool _reacts;
};

// Whether the overflow menu exists: a group, no peer, or the system conversation.
bool chatHasMenu(const ChatFacts &chat);
