#pragma once

#include "api/json.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <map>

class ConversationStore;

// What the loopback service keeps of attachments and avatars. Attachment
// files are stored exactly as they arrive, still sealed: the service never
// opens them. The direct storage paths ("/storage/...") need no bearer token;
// each carries a secret of its own instead.
class AttachmentStore {
public:
    struct Attachment {
        qint64 id = 0;
        qint64 conversationId = 0;
        qint64 ownerId = 0;
        QString category;
        QDateTime createdAt;
        // The announced size of a direct upload, the received size of a relayed one.
        qint64 size = 0;
        QByteArray bytes;
        bool uploaded = false;
        bool complete = false;
        // Secret of the direct upload address, until the upload is complete.
        QByteArray uploadSecret;
        // Secret of the direct download address, once the upload is complete.
        QByteArray downloadSecret;
    };
    struct Avatar {
        QByteArray contentType;
        QByteArray bytes;
    };

    // The largest upload taken directly and through the relay.
    static constexpr qint64 directLimit = qint64(1) << 30;
    static constexpr qint64 relayLimit = 104'857'600;
    static constexpr qint64 avatarLimit = 5'242'880;

    // Whether the direct ways are closed: the direct upload offer and the
    // download address answer 409 "relay_only".
    bool relayOnly = false;
    // Whether completed attachments get a direct download address; without
    // one the address request answers {"url": null}.
    bool directDownloads = true;
    // The headers that a direct upload offer asks the client to send.
    Json uploadHeaders = Json{{"Content-Type", "application/octet-stream"}};
    explicit AttachmentStore(const ConversationStore &conversations) : _conversations(conversations) {}

    // Whether the user is a member of the conversation: an active one to
    // upload, any (also one who left) to download.
    bool isMember(qint64 userId, qint64 conversationId, bool active) const;

    std::map<qint64, Attachment> attachments;
    // By user id.
    std::map<qint64, Avatar> avatars;
    // By conversation id.
    std::map<qint64, Avatar> conversationAvatars;

    // A new attachment waiting for its upload.
    Attachment &create(qint64 conversationId, qint64 ownerId, const QString &category);
    // A new completed attachment holding these bytes.
    Attachment &addFile(qint64 conversationId, qint64 ownerId, const QString &category, const QByteArray &bytes);
    // The attachment record as the service answers it.
    static Json record(const Attachment &attachment);

    // The records as the data folder keeps them, without the attachments'
    // bytes (kept in files of their own), and back.
    Json snapshot() const;
    void restore(const Json &data);

private:
    const ConversationStore &_conversations;
    qint64 _nextId = 1;
};
