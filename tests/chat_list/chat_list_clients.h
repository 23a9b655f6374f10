#pragma once

#include "many_clients.h"

#include "screens/chat/list/message_list_view.h"
#include "toolkit/theme.h"

#include <QAbstractButton>
#include <QScrollBar>

#include <memory>

// Clients of one loopback service, and a window over one of them showing a conversation's list.
class ChatListClients : public ManyClients {
protected:
    void SetUp() override {
        ManyClients::SetUp();
        // Animations end at once, so that positions can be read right after an action.
        toolkit::Theme::setCurrent(
            toolkit::Theme(toolkit::ColorScheme::fromSeed(0xFF3F51B5, false, toolkit::SchemeVariant::TonalSpot), true));
    }
    ~ChatListClients() override { window.reset(); }

    // Stores messages of a sender at the service, a minute apart from `first`, and syncs the reader.
    void seed(Client &reader, qint64 conversationId, qint64 senderId, int count, const QDateTime &first) {
        QStringList texts;
        for (int i = 0; i < count; ++i)
            texts.append(QStringLiteral("message %1").arg(_seeded + 1 + i));
        seedTexts(reader, conversationId, senderId, texts, first);
    }
    // The same with given texts; returns the stored messages' ids.
    QList<qint64> seedTexts(Client &reader, qint64 conversationId, qint64 senderId, const QStringList &texts,
                            const QDateTime &first, const Json &extra = Json::object()) {
        QList<qint64> ids;
        ConversationStore::Record &record = service.conversations().at(conversationId);
        for (int i = 0; i < texts.size(); ++i) {
            Json body{{"client_id", QStringLiteral("seed-%1").arg(++_seeded).toStdString()},
                      {"kind", "text"},
                      {"text", texts[i].toStdString()}};
            body.update(extra);
            const Json stored = service.conversations().addMessage(record, senderId, body);
            ids.append(stored.at("id").get<qint64>());
            record.messages.back()["created_at"] = first.addSecs(60 * i).toUTC().toString(Qt::ISODateWithMs).toStdString();
        }
        runTask(reader.state->sync());
        return ids;
    }
    // Sends the texts while the service refuses each one, so that each stays in the conversation as failed.
    void failSends(Client &sender, qint64 conversationId, const QStringList &texts) {
        const QString path = QStringLiteral("/api/conversations/%1/messages").arg(conversationId);
        for (const QString &text : texts) {
            service.failNext("POST", path, ServiceResponse::error(500, QStringLiteral("internal")));
            EXPECT_THROW(runTask(sender.state->sendText(conversationId, text)), ApiException);
        }
    }
    MessageListView &open(Client &reader, qint64 conversationId, QSize size = {420, 600}) {
        window = std::make_unique<QWidget>();
        window->resize(size);
        list = new MessageListView(*reader.state, conversationId, window.get());
        list->setGeometry(QRect(QPoint(), size));
        window->show();
        QCoreApplication::processEvents();
        return *list;
    }

    // The rows in view, newest first, by message id.
    QList<qint64> shownIds() const {
        QList<qint64> ids;
        for (const MessageListView::ShownRow &row : list->shownRows())
            ids.append(row.messageId);
        return ids;
    }
    std::optional<QRect> rectOf(qint64 messageId) const {
        for (const MessageListView::ShownRow &row : list->shownRows())
            if (row.messageId == messageId)
                return row.rect;
        return std::nullopt;
    }
    qint64 idAt(Client &client, qint64 conversationId, qsizetype fromNewest) const {
        const QList<Message> all = client.state->messages(conversationId);
        return all[all.size() - 1 - fromNewest].id;
    }
    QAbstractButton *toEndButton() const { return list->findChild<QAbstractButton *>(QStringLiteral("chat-to-end")); }
    void scrollUp(int pixels) {
        QScrollBar *bar = list->verticalScrollBar();
        bar->setValue(bar->value() - pixels);
        QCoreApplication::processEvents();
    }

    std::unique_ptr<QWidget> window;
    MessageListView *list = nullptr;
    int _seeded = 0;
};
