// The attachment and avatar endpoints: direct upload offers and the storage
// paths behind them, the relay upload, completion, downloads with byte
// ranges, and the avatars of users and conversations.
#include "attachment_routes.h"
#include "group_routes.h"

#include "conversation_routes.h"
#include "crypto/same_tag.h"
#include "crypto/secure_random.h"
#include "loopback_service.h"

#include <QDateTime>

#include <limits>
#include <variant>

namespace {

// Both ways of uploading refuse a category outside this list with 400.
const QStringList categories{QStringLiteral("photo"), QStringLiteral("video"), QStringLiteral("audio"),
                             QStringLiteral("document"), QStringLiteral("thumbnail")};
// Compared with the whole Content-Type header, so a type with parameters after it does not match.
const QStringList avatarTypes{QStringLiteral("image/png"), QStringLiteral("image/jpeg"), QStringLiteral("image/webp"),
                              QStringLiteral("image/gif")};

// 32 random bytes become 64 hex digits, which can stand in a URL path without escaping.
QByteArray newSecret() { return secureRandomBytes(32).toHex(); }

// The name must be a placeholder of the route's path. Text such as "12a", or a number too large
// for qint64, gives no id.
std::optional<qint64> idParam(const ServiceRequest &request, const QString &name) {
    bool ok = false;
    const auto id = request.params.at(name).toLongLong(&ok);
    return ok ? std::optional(id) : std::nullopt;
}

// The request's body when it is a JSON object, else an empty object.
Json jsonObjectOf(const ServiceRequest &request) {
    // The last argument makes malformed JSON yield a discarded value instead of throwing. It is
    // not an object, so it ends up as an empty one and the field checks of the caller refuse it.
    const auto body = Json::parse(request.body.constBegin(), request.body.constEnd(), nullptr, false);
    return body.is_object() ? body : Json::object();
}

ServiceResponse notFound() { return ServiceResponse::error(404, QStringLiteral("not_found"), QStringLiteral("not found")); }
ServiceResponse forbidden() { return ServiceResponse::error(403, QStringLiteral("forbidden"), QStringLiteral("forbidden")); }
// Answers the direct offer and the download link while the store is set to relay only; the relay
// upload and download do not ask for that setting.
ServiceResponse relayOnly() { return ServiceResponse::error(409, QStringLiteral("relay_only")); }

// The byte range [first, last] that a Range header asks of a file of the given
// size: none when the header is absent, malformed or asks several ranges (the
// whole file is then sent); first > last when it cannot be satisfied.
std::optional<std::pair<qint64, qint64>> rangeOf(const std::optional<QByteArray> &header, qint64 size) {
    if (!header || !header->startsWith("bytes=") || header->contains(','))
        return std::nullopt;
    // Skips the six characters of "bytes=".
    const auto asked = header->mid(6).trimmed();
    const auto dash = asked.indexOf('-');
    if (dash < 0)
        return std::nullopt;
    bool firstOk = false;
    bool lastOk = false;
    const auto firstText = asked.left(dash);
    const auto lastText = asked.mid(dash + 1);
    if (firstText.isEmpty()) {
        // The last n bytes.
        const auto suffix = lastText.toLongLong(&lastOk);
        // Covers "bytes=-", where no number follows the dash, and "bytes=--5", where the number is
        // negative. Both count as malformed, so the whole file is sent.
        if (!lastOk || suffix < 0)
            return std::nullopt;
        // The pair (1, 0) is the mark for a range that cannot be satisfied; fileAnswer recognises
        // it by first being greater than last.
        if (suffix == 0 || size == 0)
            return std::pair<qint64, qint64>(1, 0);
        // Of 1000 bytes, "-200" gives 800 to 999, and "-5000" is cut to the whole file, 0 to 999.
        return std::pair(std::max<qint64>(0, size - suffix), size - 1);
    }
    const auto first = firstText.toLongLong(&firstOk);
    // An open end such as "500-" becomes the largest number, which the min() at the end cuts down
    // to the last byte.
    const auto last = lastText.isEmpty() ? std::numeric_limits<qint64>::max() : lastText.toLongLong(&lastOk);
    // A reversed range such as "9-3" must be caught here, before it could pass for the mark of an
    // unsatisfiable one.
    if (!firstOk || (!lastText.isEmpty() && !lastOk) || first < 0 || last < first)
        return std::nullopt;
    // With an empty file every start lands here, since 0 is already past its end.
    if (first >= size)
        return std::pair<qint64, qint64>(1, 0);
    // Of 1000 bytes, "900-4000" gives 900 to 999.
    return std::pair(first, std::min(last, size - 1));
}

// A stored file, whole (200), in part (206) or refused (416) by its Range header.
ServiceResponse fileAnswer(const ServiceRequest &request, const QByteArray &bytes) {
    const auto size = bytes.size();
    const auto range = rangeOf(request.header("Range"), size);
    if (!range)
        return ServiceResponse::bytes(200, "application/octet-stream", bytes).withHeader("Accept-Ranges", "bytes");
    const auto [first, last] = *range;
    if (first > last)
        return ServiceResponse::empty(416).withHeader("Content-Range", "bytes */" + QByteArray::number(size));
    // Both ends are inclusive, so 900 to 999 is 100 bytes; without the + 1 the last byte would be
    // lost.
    return ServiceResponse::bytes(206, "application/octet-stream", bytes.sliced(first, last - first + 1))
        .withHeader("Content-Range", "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) + '/' +
                                         QByteArray::number(size));
}

// The attachment behind a storage path, when its secret is the right one.
// Unknown ids and wrong secrets get the same answer.
AttachmentStore::Attachment *bySecret(AttachmentStore &store, const ServiceRequest &request,
                                      QByteArray AttachmentStore::Attachment::*secret) {
    // The member pointer chooses which of the two secrets the path has to match, so an upload path
    // does not open a download, nor the reverse.
    const auto id = idParam(request, QStringLiteral("id"));
    const auto found = id ? store.attachments.find(*id) : store.attachments.end();
    // An empty secret means that the path is closed: the upload secret is cleared at completion
    // and the download secret does not exist before it. Such a path must fail before any
    // comparison with the request's text.
    if (found == store.attachments.end() || (found->second.*secret).isEmpty())
        return nullptr;
    if (!sameTag(QByteArrayView(found->second.*secret), request.params.at(QStringLiteral("secret")).toLatin1()))
        return nullptr;
    return &found->second;
}

// A completed attachment that the request's user may read.
const AttachmentStore::Attachment *readable(const AttachmentStore &store, const ServiceRequest &request) {
    const auto id = idParam(request, QStringLiteral("id"));
    const auto found = id ? store.attachments.find(*id) : store.attachments.end();
    // Until it is completed, an attachment reads as unknown even to its owner.
    if (found == store.attachments.end() || !found->second.complete)
        return nullptr;
    const auto &attachment = found->second;
    // The false also admits members who are no longer active, so they can still read files;
    // uploading asks for an active one.
    if (!store.isMember(*request.userId, attachment.conversationId, false))
        return nullptr;
    return &attachment;
}

// There are two ways in. The direct one takes three requests: an offer, a PUT to the storage path
// and a completion. The relay one takes a single POST, whose attachment is complete at once.
void addUploadRoutes(LoopbackService &service, AttachmentStore &store) {
    service.route("POST", QStringLiteral("/api/conversations/{id}/attachments/direct"),
                  [&service, &store](const ServiceRequest &request) {
                      const auto conversationId = idParam(request, QStringLiteral("id"));
                      // Comes before the other checks, so an unknown conversation and one the
                      // caller is not active in give the same 403.
                      if (!conversationId || !store.isMember(*request.userId, *conversationId, true))
                          return forbidden();
                      if (store.relayOnly)
                          return relayOnly();
                      const auto ask = jsonObjectOf(request);
                      // Fetched as Json with a null default, so a missing field and one of the
                      // wrong type both reach the checks below instead of throwing in value().
                      const auto category = ask.value("category", Json());
                      const auto size = ask.value("size", Json());
                      // The type checks stand before the get() calls that rely on them. A size of
                      // 0 is allowed; 1.5 is not an integer and is refused.
                      if (!category.is_string() || !categories.contains(toQString(category.get<std::string>())) ||
                          !size.is_number_integer() || size.get<qint64>() < 0)
                          return ServiceResponse::error(400, QStringLiteral("invalid_request"));
                      // Judged by the announced size, before any byte is sent. The PUT then has to
                      // match that size exactly, so the limit holds for the content too.
                      if (size.get<qint64>() > AttachmentStore::directLimit)
                          return ServiceResponse::error(413, QStringLiteral("too_large"));

                      // The record exists from the offer on, but stays incomplete, and so
                      // unreadable, until the completion.
                      auto &attachment =
                          store.create(*conversationId, *request.userId, toQString(category.get<std::string>()));
                      attachment.size = size.get<qint64>();
                      attachment.uploadSecret = newSecret();
                      Json offer = Json::object();
                      offer["id"] = attachment.id;
                      offer["url"] = toStdString(QStringLiteral("%1/storage/upload/%2/%3")
                                                     .arg(service.baseUrl())
                                                     .arg(attachment.id)
                                                     .arg(QString::fromLatin1(attachment.uploadSecret)));
                      // Passed on as the store holds them; the PUT route below does not look at
                      // them.
                      offer["headers"] = store.uploadHeaders;
                      return ServiceResponse::json(200, offer);
                  });

    // Open because the secret in the path takes the place of the sign-in. There may be no user
    // here, so the handler does not touch request.userId.
    service.route(
        "PUT", QStringLiteral("/storage/upload/{id}/{secret}"),
        [&store](const ServiceRequest &request) {
            auto *attachment = bySecret(store, request, &AttachmentStore::Attachment::uploadSecret);
            if (!attachment)
                return forbidden();
            if (request.body.size() != attachment->size)
                return ServiceResponse::error(400, QStringLiteral("size_mismatch"),
                                              QStringLiteral("%1 bytes announced, %2 received")
                                                  .arg(attachment->size)
                                                  .arg(request.body.size()));
            // The upload secret stays valid until completion, so a repeated PUT replaces the
            // bytes, for instance after a broken connection.
            attachment->bytes = request.body;
            attachment->uploaded = true;
            return ServiceResponse::empty(200);
        },
        LoopbackService::Access::open);

    service.route("POST", QStringLiteral("/api/attachments/{id}/complete"), [&store](const ServiceRequest &request) {
        const auto id = idParam(request, QStringLiteral("id"));
        const auto found = id ? store.attachments.find(*id) : store.attachments.end();
        // Only the uploader completes an attachment; other members get the same 404 as for an
        // unknown id.
        if (found == store.attachments.end() || found->second.ownerId != *request.userId)
            return notFound();
        auto &attachment = found->second;
        // Completing twice is harmless: the second call returns the same record and keeps the
        // download secret, so links already given out go on working.
        if (!attachment.complete) {
            // The uploaded flag is needed besides the size, because an announced size of 0 would
            // match the empty bytes of a file that was never sent.
            if (!attachment.uploaded || attachment.bytes.size() != attachment.size)
                return ServiceResponse::error(400, QStringLiteral("invalid_file"));
            attachment.complete = true;
            // Closes the storage path, as bySecret refuses an empty secret. From here on no PUT
            // can change the bytes that members read.
            attachment.uploadSecret.clear();
            attachment.downloadSecret = newSecret();
        }
        return ServiceResponse::json(200, AttachmentStore::record(attachment));
    });

    service.route("POST", QStringLiteral("/api/conversations/{id}/attachments"), [&store](const ServiceRequest &request) {
        const auto conversationId = idParam(request, QStringLiteral("id"));
        if (!conversationId || !store.isMember(*request.userId, *conversationId, true))
            return forbidden();
        const auto category = request.queryValue(QStringLiteral("category"));
        // record() reports every attachment as end-to-end encrypted, so an upload that does not
        // declare itself so is refused.
        if (request.queryValue(QStringLiteral("e2ee")) != QStringLiteral("1") || !categories.contains(category) ||
            request.header("Content-Type") != "application/octet-stream")
            return ServiceResponse::error(400, QStringLiteral("invalid_request"));
        if (request.body.size() > AttachmentStore::relayLimit)
            return ServiceResponse::error(413, QStringLiteral("too_large"));
        // addFile returns a completed attachment, so the client makes no completion call after
        // this one.
        const auto &attachment = store.addFile(*conversationId, *request.userId, category, request.body);
        return ServiceResponse::json(201, AttachmentStore::record(attachment));
    });
}

void addDownloadRoutes(LoopbackService &service, AttachmentStore &store) {
    service.route("GET", QStringLiteral("/api/attachments/{id}/url"), [&service, &store](const ServiceRequest &request) {
        const auto *attachment = readable(store, request);
        if (!attachment)
            return notFound();
        // Stands after the membership check, so an outsider gets 404 and does not learn of the
        // setting.
        if (store.relayOnly)
            return relayOnly();
        Json answer = Json::object();
        // A null url says that there is no direct link; the bytes can still be had from GET
        // /api/attachments/{id}.
        answer["url"] = nullptr;
        // The secret is made once, at completion, so repeated calls for one attachment give the
        // same link.
        if (store.directDownloads)
            answer["url"] = toStdString(QStringLiteral("%1/storage/files/%2/%3")
                                            .arg(service.baseUrl())
                                            .arg(attachment->id)
                                            .arg(QString::fromLatin1(attachment->downloadSecret)));
        return ServiceResponse::json(200, answer);
    });

    // Sends the bytes through the service itself, also when direct downloads are off or the store
    // is relay only.
    service.route("GET", QStringLiteral("/api/attachments/{id}"), [&store](const ServiceRequest &request) {
        const auto *attachment = readable(store, request);
        return attachment ? fileAnswer(request, attachment->bytes) : notFound();
    });

    service.route(
        "GET", QStringLiteral("/storage/files/{id}/{secret}"),
        [&store](const ServiceRequest &request) {
            const auto *attachment = bySecret(store, request, &AttachmentStore::Attachment::downloadSecret);
            return attachment ? fileAnswer(request, attachment->bytes) : forbidden();
        },
        LoopbackService::Access::open);
}

ServiceResponse avatarAnswer(const std::map<qint64, AttachmentStore::Avatar> &avatars, qint64 id) {
    const auto found = avatars.find(id);
    if (found == avatars.end())
        return notFound();
    return ServiceResponse::bytes(200, found->second.contentType, found->second.bytes);
}

// The avatar of a PUT, or the refusal of a malformed one.
std::variant<AttachmentStore::Avatar, ServiceResponse> avatarOf(const ServiceRequest &request) {
    // A missing header becomes an empty type, which is not in the list, so it is refused like any
    // wrong type.
    const auto contentType = request.header("Content-Type").value_or(QByteArray());
    if (!avatarTypes.contains(QString::fromLatin1(contentType)) || request.body.isEmpty())
        return ServiceResponse::error(400, QStringLiteral("invalid_image"));
    if (request.body.size() > AttachmentStore::avatarLimit)
        return ServiceResponse::error(413, QStringLiteral("too_large"));
    return AttachmentStore::Avatar{contentType, request.body};
}

void addConversationAvatarRoutes(LoopbackService &service, AttachmentStore &store) {
    auto &conversations = service.conversations();
    service.route("GET", QStringLiteral("/api/conversations/{id}/avatar"),
                  refusing([&conversations, &store](const ServiceRequest &request) {
                      const auto &record = conversations.forCaller(request, false);
                      return avatarAnswer(store.conversationAvatars, record.id);
                  }));
    service.route("PUT", QStringLiteral("/api/conversations/{id}/avatar"),
                  refusing([&service, &conversations, &store](const ServiceRequest &request) {
                      auto &record = conversations.forCaller(request, true);
                      // The result is not looked at, so a refusal has to leave the handler as an
                      // exception. It must stand before the image is read and stored.
                      requireGroupAdmin(record, *request.userId);
                      auto avatar = avatarOf(request);
                      // The variant holds either the image or the refusal; get_if gives null for
                      // an image, and the code goes on.
                      if (auto *refusal = std::get_if<ServiceResponse>(&avatar))
                          return std::move(*refusal);
                      store.conversationAvatars[record.id] = std::get<AttachmentStore::Avatar>(std::move(avatar));
                      // Raised after the image is stored and before the announcement, so the
                      // version the members receive belongs to a photo they can already fetch.
                      ++record.avatarVersion;
                      // The members see the new photo at once, as after any change of the group.
                      return announceGroup(service, record);
                  }));
}

void addAvatarRoutes(LoopbackService &service, AttachmentStore &store) {
    addConversationAvatarRoutes(service, store);

    service.route("GET", QStringLiteral("/api/users/{id}/avatar"), [&store](const ServiceRequest &request) {
        const auto id = idParam(request, QStringLiteral("id"));
        // An id that is not a number and a user without an avatar both answer 404.
        return id ? avatarAnswer(store.avatars, *id) : notFound();
    });

    service.route("PUT", QStringLiteral("/api/me/avatar"), [&service, &store](const ServiceRequest &request) {
        auto avatar = avatarOf(request);
        if (auto *refusal = std::get_if<ServiceResponse>(&avatar))
            return std::move(*refusal);
        store.avatars[*request.userId] = std::get<AttachmentStore::Avatar>(std::move(avatar));
        auto &me = service.user(*request.userId);
        // An account that has no version yet counts as 0, so its first avatar gets version 1.
        me["avatar_version"] = me.value("avatar_version", 0) + 1;
        return ServiceResponse::json(200, me);
    });

    service.route("DELETE", QStringLiteral("/api/me/avatar"), [&service, &store](const ServiceRequest &request) {
        // Erasing a missing entry does nothing, so deleting twice succeeds both times.
        store.avatars.erase(*request.userId);
        auto &me = service.user(*request.userId);
        // 0 stands for no avatar, and the next PUT counts on from it to 1.
        me["avatar_version"] = 0;
        return ServiceResponse::json(200, me);
    });
}

} // namespace

bool AttachmentStore::isMember(qint64 userId, qint64 conversationId, bool active) const {
    const auto *record = _conversations.find(conversationId);
    // An unknown conversation has no members, so the answer is false rather than an error.
    return record && (active ? record->isActiveMember(userId) : record->member(userId) != nullptr);
}

// Hands out the next id and fills in who, where and when. Size, bytes, secrets and the two flags
// are left to the caller, which is what separates an offer from a finished file.
AttachmentStore::Attachment &AttachmentStore::create(qint64 conversationId, qint64 ownerId, const QString &category) {
    const auto id = _nextId++;
    auto &attachment = attachments[id];
    attachment.id = id;
    attachment.conversationId = conversationId;
    attachment.ownerId = ownerId;
    attachment.category = category;
    attachment.createdAt = QDateTime::currentDateTimeUtc();
    return attachment;
}

// Goes straight to the state that the direct way reaches after completion: both flags set and a
// download secret made. No upload secret is set, so there is no storage path to write to.
AttachmentStore::Attachment &AttachmentStore::addFile(qint64 conversationId, qint64 ownerId, const QString &category,
                                                      const QByteArray &bytes) {
    auto &attachment = create(conversationId, ownerId, category);
    attachment.size = bytes.size();
    attachment.bytes = bytes;
    attachment.uploaded = attachment.complete = true;
    attachment.downloadSecret = newSecret();
    return attachment;
}

// What clients see of an attachment. The secrets stay out, so a download link is had only by
// asking the url endpoint, which checks membership.
Json AttachmentStore::record(const Attachment &attachment) {
    Json record = Json::object();
    record["id"] = attachment.id;
    record["conversation_id"] = attachment.conversationId;
    record["category"] = toStdString(attachment.category);
    record["size"] = attachment.size;
    record["e2ee"] = true;
    // The time was taken in UTC, so the text ends in "Z"; this format keeps whole seconds.
    record["created_at"] = toStdString(attachment.createdAt.toString(Qt::ISODate));
    return record;
}

// The handlers keep references to the service and the store, so both must live as long as the
// routes can be called.
void addAttachmentRoutes(LoopbackService &service, AttachmentStore &store) {
    addUploadRoutes(service, store);
    addDownloadRoutes(service, store);
    addAvatarRoutes(service, store);
}
