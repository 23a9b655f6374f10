/*
 * Builds the messages, conversation, people and painting context that the painted chat tests hand
 * to the pieces. The ids agree across the helpers: messages belong to conversation 7, the one
 * built here, and people() names the three members it holds. The date and the seed colour are
 * constants, so they do not vary between runs.
 */
#include "chat_painted_fixtures.h"

#include "api/json.h"
#include "toolkit/color/color_scheme.h"

namespace chat_pieces_test {

Message serviceMessage(const QString &kind, const QString &text, std::optional<qint64> sender) {
    Message message;
    message.id = 40;
    message.conversationId = 7;
    message.senderId = sender;
    message.kind = kind;
    message.text = text;
    message.createdAt = QDateTime(QDate(2026, 12, 17), QTime(9, 41));
    return message;
}

Message memberMessage(const QString &kind, const QString &text, std::optional<qint64> sender) {
    // Starts from the service message and adds the client id and the opened encryption state,
    // which set a member's message apart here.
    Message message = serviceMessage(kind, text, sender);
    message.clientId = QStringLiteral("c-41");
    message.e2ee = E2EEPayload{.epoch = 1, .deviceId = 5};
    message.e2eeState = E2EEState::open;
    return message;
}

Conversation conversation(const QString &kind) {
    Conversation conversation;
    conversation.id = 7;
    conversation.kind = kind;
    for (const qint64 id : {me, alice, bob})
        conversation.members.append(Member{.userId = id});
    return conversation;
}

ChatPeople people() {
    // A missing id equals none of the three constants, so a message without a sender gets "?".
    return {me, [](std::optional<qint64> id) {
                if (id == me)
                    return QStringLiteral("Me");
                if (id == alice)
                    return QStringLiteral("Alice");
                if (id == bob)
                    return QStringLiteral("Bob");
                return QStringLiteral("?");
            }};
}

ChatPieceContext context(const QString &language, bool dark) {
    return {QLocale(language),
            toolkit::Theme(toolkit::ColorScheme::fromSeed(0xFF1565C0, dark, toolkit::SchemeVariant::Fidelity), false),
            people()};
}

QString alertJson(const QString &state, const QString &kind, const QString &title, const QString &body) {
    // Only the title differs between the languages, by its "FR " prefix; the body is the same in
    // both.
    const Json alert = {{"event", "admin_alert"},
                        {"kind", kind.toStdString()},
                        {"state", state.toStdString()},
                        {"texts",
                         {{"en", {{"title", title.toStdString()}, {"body", body.toStdString()}}},
                          {"fr", {{"title", ("FR " + title).toStdString()}, {"body", body.toStdString()}}}}}};
    return QString::fromStdString(alert.dump());
}

}  // namespace chat_pieces_test
