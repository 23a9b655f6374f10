#pragma once

#include "api/admin_alert.h"
#include "api/boxed_optional.h"
#include "api/json_fwd.h"
#include "api/json_node.h"
#include "api/message_kind.h"
#include "api/reaction_list.h"
#include "api/shared_box.h"
#include "api/short_text.h"
#include "api/text_memo.h"
#include "api/utf8_text.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <exception>
#include <optional>

// The sealed content of a message.
struct E2EEPayload {
    qint64 epoch = 0;
    qint64 deviceId = 0;
    qint64 version = 0;
    QByteArray ciphertext;
    QByteArray signature;
    BoxedOptional<qint64> migratedBy;
    BoxedOptional<QByteArray> legacyHash;

    static E2EEPayload fromJson(JsonNode json);
    Json toJson() const;
    bool operator==(const E2EEPayload &) const = default;
};

// One attachment of a message; also the form in which attachments travel
// inside sealed content and when forwarded.
struct AttachmentRef {
    qint64 id = 0;
    QString name = QStringLiteral("fichier");
    QString mime = QStringLiteral("application/octet-stream");
    qint64 size = 0;
    qint64 width = 0;
    qint64 height = 0;
    qint64 durationMs = 0;
    qint64 thumbnailId = 0;  // 0: no thumbnail
    QList<int> wave;          // voice waveform, samples 0..31
    std::optional<QString> key;           // file key, Base64
    std::optional<QString> thumbnailKey;  // thumbnail's file key, Base64

    static AttachmentRef fromJson(JsonNode json);
    Json toJson() const;
    bool operator==(const AttachmentRef &) const = default;
};

enum class SendState : unsigned char { pending, sent, failed };

enum class E2EEState : unsigned char { none, open, pending, failed, lost };

QString e2eeStateName(E2EEState state);
// The state with that name, or none.
std::optional<E2EEState> e2eeStateFromName(const QString &name);

// The fields of a message that few messages carry.
struct MessageRareFields {
    std::optional<qint64> replyToId;
    std::optional<QDateTime> editedAt;
    std::optional<QDateTime> deletedAt;
    std::optional<QDateTime> expiresAt;
    std::optional<qint64> e2eeLostBy;
    std::exception_ptr sendError;  // local only, never in JSON: the last send attempt's failure

    bool operator==(const MessageRareFields &) const = default;
};

// A chat message as the service stores it, plus the local sending fields.
// A plain value: a change makes a new record. The fields that few messages
// carry share one box: a message without any of them pays one pointer.
struct Message {
    qint64 id = 0;  // 0 or negative until the service stored it
    qint64 conversationId = 0;
    qint64 seq = 0;
    QDateTime createdAt;
    std::optional<qint64> senderId;
    OptionalShortText clientId;
    // The small fields after it round the client id up to whole eight bytes.
    E2EEState e2eeState = E2EEState::none;
    bool forwarded = false;
    SendState sendState = SendState::sent;  // local only, never in JSON
    bool waiting = false;                   // local only: held back by the send pacer
    MessageKind kind;
    Utf8Text text;  // for "system" and "alert" a JSON document
    QList<AttachmentRef> attachments;
    ReactionList reactions;
    std::optional<E2EEPayload> e2ee;
    // The folded text that message search keeps for this message.
    TextMemo<QString> searchText;

    const std::optional<qint64> &replyToId() const { return _rare.get().replyToId; }
    const std::optional<QDateTime> &editedAt() const { return _rare.get().editedAt; }
    const std::optional<QDateTime> &deletedAt() const { return _rare.get().deletedAt; }
    const std::optional<QDateTime> &expiresAt() const { return _rare.get().expiresAt; }
    const std::optional<qint64> &e2eeLostBy() const { return _rare.get().e2eeLostBy; }
    const std::exception_ptr &sendError() const { return _rare.get().sendError; }
    void setReplyToId(std::optional<qint64> value) { changeRare(&MessageRareFields::replyToId, value); }
    void setEditedAt(std::optional<QDateTime> value) { changeRare(&MessageRareFields::editedAt, std::move(value)); }
    void setDeletedAt(std::optional<QDateTime> value) { changeRare(&MessageRareFields::deletedAt, std::move(value)); }
    void setExpiresAt(std::optional<QDateTime> value) { changeRare(&MessageRareFields::expiresAt, std::move(value)); }
    void setE2eeLostBy(std::optional<qint64> value) { changeRare(&MessageRareFields::e2eeLostBy, value); }
    void setSendError(std::exception_ptr error) { changeRare(&MessageRareFields::sendError, std::move(error)); }

    static Message fromJson(JsonNode json);
    Json toJson() const;

    // A copy with new content; the local send error and waiting flag are cleared.
    Message withContent(E2EEState state, QList<AttachmentRef> newAttachments, Utf8Text newText,
                        std::optional<qint64> lostBy = std::nullopt) const;

    // The administrative alert of an "alert" message in that language, else none.
    std::optional<AdminAlert> alert(const QString &language) const;

    bool isSystem() const { return kind == QLatin1String("system"); }
    bool isAlert() const { return kind == QLatin1String("alert"); }
    bool isDeleted() const { return deletedAt().has_value(); }
    bool isExpired(const QDateTime &now) const { return expiresAt() && *expiresAt() <= now; }
    // Sealed content that is not (yet) readable.
    bool e2eeUnreadable() const { return e2ee && !isDeleted() && e2eeState != E2EEState::open; }

    bool operator==(const Message &) const = default;

private:
    template <typename Field, typename Value>
    void changeRare(Field MessageRareFields::*field, Value &&value) {
        if (_rare.get().*field != value)
            _rare.change([&](MessageRareFields &fields) { fields.*field = std::forward<Value>(value); });
    }

    SharedBox<MessageRareFields> _rare;
};
