#pragma once

#include "chat_screen_window.h"

#include "toolkit/overlay_host.h"
#include "toolkit/snack_bar_host.h"

#include <QContextMenuEvent>

// Two or more people on the conversation screen, opening a message's actions
// as a secondary click does and choosing among them with the pointer.
class MessageClients : public ChatScreenClients {
protected:
    // Opens the action sheet of a message in view with a secondary click on its bubble.
    static bool openActions(ChatClient &client, qint64 messageId) {
        const std::optional<MessageListView::ShownRow> row = shownRow(client, messageId);
        if (!row || row->bubble.isEmpty())
            return false;
        QWidget *viewport = shownChat(client)->messageList()->viewport();
        const QPoint at = row->bubble.center();
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QCoreApplication::sendEvent(viewport, &click);
        return waitUntil([&] { return client.find(QStringLiteral("message-sheet")) != nullptr; });
    }

    // Clicks the visible control with that key, once it shows.
    static bool clickOn(ChatClient &client, const QString &key) {
        QWidget *control = nullptr;
        if (!waitUntil([&] { return (control = client.find(key)) != nullptr; }))
            return false;
        QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
        return true;
    }

    // The accessible name of a sheet row (its label).
    static QString labelOf(ChatClient &client, const QString &key) {
        const QWidget *row = client.find(key);
        return row ? row->accessibleName() : QString();
    }

    static QString snack(const ChatClient &client) {
        auto *host = client.window->findChild<toolkit::SnackBarHost *>();
        return host ? host->currentText() : QString();
    }

    static bool overlayOpen(const ChatClient &client) {
        auto *host = client.window->findChild<toolkit::OverlayHost *>();
        return host && host->depth() > 0;
    }

    // Sends a text and waits until the service has stored it.
    Message said(ChatClient &who, qint64 conversationId, const QString &text) {
        runTask(who.state->sendText(conversationId, text));
        std::optional<Message> stored;
        waitUntil([&] {
            stored = find(who, conversationId, text);
            return stored && stored->id > 0;
        });
        return stored.value_or(Message{});
    }
};
