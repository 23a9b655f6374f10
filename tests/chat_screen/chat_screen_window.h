#pragma once

#include "chat_window.h"
#include "people_store.h"

#include "screens/chat/chat_view.h"
#include "screens/chat/composer.h"
#include "screens/chat/composer_field.h"
#include "screens/chat/list/message_list_view.h"

#include <QApplication>
#include <QTest>

// Two or more people with the application's window against one loopback
// service, driven through the conversation screen's controls.
class ChatScreenClients : public ChatClients {
protected:
    using ChatClients::ChatClients;

    // A direct conversation of two contacts.
    qint64 directBetween(ChatClient &a, ChatClient &b) {
        service.people().connect(a.userId, b.userId);
        return conversation(QStringLiteral("direct"), {&a, &b});
    }

    // Opens the window on a conversation.
    static ChatView *openChat(ChatClient &client, qint64 conversationId, QSize size = {1200, 800}) {
        if (!client.window)
            client.openWindow(size);
        else
            client.resize(size);
        client.root->router().go(QStringLiteral("/c/%1").arg(conversationId));
        // Focus goes only to the active window.
        QApplication::setActiveWindow(client.window.get());
        ChatView *view = nullptr;
        waitUntil([&] {
            view = shownChat(client);
            return view && view->shape() == QLatin1String("chat");
        });
        return view;
    }

    static ChatView *shownChat(const ChatClient &client) {
        for (ChatView *view : client.window->findChildren<ChatView *>())
            if (view->isVisible())
                return view;
        return nullptr;
    }

    // Key presses that carry the text, one user-perceived character each (any script).
    static void typeInto(QWidget *widget, const QString &text) {
        for (qsizetype i = 0; i < text.size();) {
            const qsizetype length = text.at(i).isHighSurrogate() ? 2 : 1;
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text.mid(i, length));
            QCoreApplication::sendEvent(widget, &press);
            i += length;
        }
    }

    // Types into the composer's field as the user does, then presses Enter.
    static void typeAndSend(ChatClient &client, const QString &text) {
        auto *field = client.find<ComposerField>(QStringLiteral("composer-field"));
        ASSERT_NE(field, nullptr);
        field->setFocus();
        typeInto(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }

    // The row of the shown conversation's list that holds the message, if it is in view.
    static std::optional<MessageListView::ShownRow> shownRow(const ChatClient &client, qint64 messageId) {
        ChatView *view = shownChat(client);
        if (!view || !view->messageList())
            return std::nullopt;
        for (const MessageListView::ShownRow &row : view->messageList()->shownRows())
            if (row.messageId == messageId)
                return row;
        return std::nullopt;
    }

    // Whether a row in view says the text.
    static bool showsText(const ChatClient &client, const QString &text) {
        ChatView *view = shownChat(client);
        if (!view || !view->messageList())
            return false;
        const QList<MessageListView::ShownRow> rows = view->messageList()->shownRows();
        return std::any_of(rows.begin(), rows.end(), [&text](const auto &row) { return row.text.contains(text); });
    }

    static std::optional<Message> find(const ChatClient &client, qint64 conversationId, const QString &text) {
        for (const Message &message : client.state->messages(conversationId))
            if (message.text == text)
                return message;
        return std::nullopt;
    }
};
