// The account and service information endpoints: the signed-in account under
// /api/me (profile, terms, password, e-mail, second factor, sessions,
// privacy, export, deletion), legal texts, GET /api/about and the public
// status document GET /status. Each acts on the caller's own account only.
#include "account_store.h"
#include "conversation_routes.h"
#include "loopback_service.h"

#include "api/json_read.h"
#include "crypto/secure_random.h"

namespace {

// The names of the service's parts in the interface languages; French is the base.
Json statusParts(const QString &language, const LoopbackService &service) {
    // Each row follows the order of the ids below, since name and id are joined by index alone; a
    // part added to one list needs its place in the others.
    static const std::map<QString, std::array<const char *, 4>> names{
        {QStringLiteral("fr"), {"Messagerie", "Fichiers", "E-mails", "Notifications"}},
        {QStringLiteral("en"), {"Messaging", "Files", "Email", "Notifications"}},
        {QStringLiteral("de"), {"Nachrichten", "Dateien", "E-Mail", "Benachrichtigungen"}},
        {QStringLiteral("it"), {"Messaggi", "File", "E-mail", "Notifiche"}},
    };
    const auto found = names.find(language);
    // An unknown or empty language falls back to French. Both branches refer into the static map,
    // so nothing is copied and the reference stays valid.
    const auto &titles = (found == names.end() ? names.at(QStringLiteral("fr")) : found->second);
    const std::array<const char *, 4> ids{"messaging", "files", "email", "notifications"};
    Json parts = Json::array();
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const auto incident = service.incidents.find(QString::fromLatin1(ids[i]));
        const bool hit = incident != service.incidents.end();
        // Down wins over an incident but touches only the first part. With the service down and an
        // incident on files, messaging is "down", files "degraded" and the other two "ok".
        const char *status = service.down && i == 0 ? "down" : hit ? "degraded" : "ok";
        parts.push_back({{"id", ids[i]},
                         {"name", titles[i]},
                         {"detail", hit ? incident->second.toStdString() : std::string()},
                         {"status", status}});
    }
    return parts;
}

// Takes eight bits in and hands five out per letter, highest first, and adds no "=" padding. The
// single byte 0x66 (01100110) gives 01100 = 12, "M", then the rest 110 filled up to 11000 = 24,
// "Y".
QString base32(const QByteArray &bytes) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    QString out;
    int buffer = 0;
    int bits = 0;
    for (const char byte : bytes) {
        // char may be signed; without the cast a byte from 0x80 up would be widened with ones and
        // overwrite the bits still waiting in the buffer.
        buffer = (buffer << 8) | static_cast<unsigned char>(byte);
        bits += 8;
        // bits counts what is not yet written. Letters already written stay above that in the
        // buffer, and the mask with 31 hides them.
        while (bits >= 5) {
            out.append(QLatin1Char(alphabet[(buffer >> (bits - 5)) & 31]));
            bits -= 5;
        }
    }
    // Between one and four bits are left over here; they are moved to the top of a last group
    // whose low bits are zero.
    if (bits > 0)
        out.append(QLatin1Char(alphabet[(buffer << (5 - bits)) & 31]));
    return out;
}

// Cuts off seven characters, the length of "Bearer ", without looking at the scheme itself. A
// missing or shorter header gives an empty string.
QString callerToken(const ServiceRequest &request) {
    return QString::fromUtf8(request.header("Authorization").value_or(QByteArray()).mid(7));
}

// The token serves only to mark the caller's own session as current; it is not part of the answer.
Json sessionJson(const AccountStore::Session &session, const QString &callerToken) {
    return Json{{"id", session.id},
                {"device_name", session.deviceName.toStdString()},
                {"platform", session.platform.toStdString()},
                {"created_at", jsonDate(session.createdAt)},
                {"last_used_at", jsonDate(session.lastUsedAt)},
                {"current", session.token == callerToken}};
}

void addProfileRoutes(LoopbackService &service) {
    // The handlers capture this reference by reference, which binds them to the store itself and
    // not to the local name, so they may run after this function has returned. The service and its
    // store must outlive them.
    AccountStore &accounts = service.accounts();

    service.route("PATCH", QStringLiteral("/api/me"), refusing([&service](const ServiceRequest &request) {
                      const Json body = objectBody(request);
                      // A reference to the stored account, so each assignment below changes the
                      // account directly and the answer shows the result.
                      Json &me = service.user(*request.userId);
                      // A partial update: a key missing from the body leaves its field as it was,
                      // while an empty text is stored as empty.
                      for (const char *key : {"display_name", "status", "handsfree_phone"})
                          if (body.contains(key))
                              me[key] = textField(body, key).trimmed().toStdString();
                      for (const char *key : {"handsfree_hidden", "hide_badge"})
                          if (const auto found = body.find(key); found != body.end()) {
                              // Only real JSON booleans are accepted; 0, 1 or "true" are refused
                              // and not converted.
                              if (!found->is_boolean())
                                  throw ServiceRefusal(400, "bad_request");
                              me[key] = *found;
                          }
                      return ServiceResponse::json(200, me);
                  }));

    service.route("POST", QStringLiteral("/api/me/terms"), refusing([&service](const ServiceRequest &request) {
                      const Json body = objectBody(request);
                      Json &me = service.user(*request.userId);
                      const auto version = body.find("version");
                      // The order matters: presence is checked before the iterator is read, and
                      // the type before the number is taken. With terms_required at 3, version 2
                      // is refused while 3 and 4 are stored; an account without that field accepts
                      // anything from 0.
                      if (version == body.end() || !version->is_number_integer() ||
                          version->get<qint64>() < me.value("terms_required", qint64(0)))
                          throw ServiceRefusal(400, "terms_changed");
                      me["terms_version"] = *version;
                      return ServiceResponse::json(200, me);
                  }));

    // Open to callers who are not signed in, so the handler must not touch userId. The language is
    // only echoed back; the text is the same for each language.
    service.route("GET", QStringLiteral("/api/legal/{name}"), [](const ServiceRequest &request) {
        const QString name = request.params.at(QStringLiteral("name"));
        if (name != QLatin1String("terms") && name != QLatin1String("privacy"))
            return ServiceResponse::error(404, QStringLiteral("not_found"));
        return ServiceResponse::json(200, Json{{"name", name.toStdString()},
                                               {"lang", request.queryValue(QStringLiteral("lang")).toStdString()},
                                               {"text", "Velmora " + name.toStdString()}});
    }, LoopbackService::Access::open);

    service.route("PUT", QStringLiteral("/api/me/privacy"), refusing([&service](const ServiceRequest &request) {
                      const Json body = objectBody(request);
                      Json &me = service.user(*request.userId);
                      Json privacy = me.value("privacy", Json::object());
                      // Merges at the top level and does not replace the whole: {"a":1,"b":2}
                      // updated with {"b":3} becomes {"a":1,"b":3}. A nested object is replaced as
                      // one value. The answer holds the merged settings, not just those sent.
                      privacy.update(body);
                      me["privacy"] = privacy;
                      return ServiceResponse::json(200, privacy);
                  }));

    service.route("GET", QStringLiteral("/api/me/export"), [&service](const ServiceRequest &request) {
        return ServiceResponse::json(200, Json{{"account", service.user(*request.userId)}});
    });

    // Nothing is removed here. After the password check the account only receives its due date, 30
    // days ahead, and one value serves both the record and the answer so that they agree.
    service.route("POST", QStringLiteral("/api/me/delete"), refusing([&service, &accounts](const ServiceRequest &request) {
                      checkPassword(accounts, *request.userId, objectBody(request));
                      const QDateTime due = QDateTime::currentDateTimeUtc().addDays(30);
                      service.user(*request.userId)["deletion_due_at"] = jsonDate(due);
                      return ServiceResponse::json(200, Json{{"deletion_due_at", jsonDate(due)}});
                  }));
}

void addCredentialRoutes(LoopbackService &service) {
    AccountStore &accounts = service.accounts();

    service.route("POST", QStringLiteral("/api/me/password"), refusing([&accounts](const ServiceRequest &request) {
                      const Json body = objectBody(request);
                      // Comes before the new password is looked at, so a wrong current password is
                      // reported first and counted even if the new one is too short.
                      checkPassword(accounts, *request.userId, body, "current_password");
                      const QString password = textField(body, "new_password");
                      // size() counts UTF-16 units, so a character outside the basic plane counts
                      // as two.
                      if (password.size() < 8)
                          throw ServiceRefusal(400, "too_simple_password");
                      accounts.setPassword(*request.userId, password);
                      // The other sessions end; this one stays.
                      accounts.endSessions(*request.userId, callerToken(request));
                      return ServiceResponse::json(200, Json{{"ok", true}});
                  }));

    // First step of the change: it proves who is asking, then checks the address and mails a code
    // to the new one. The account keeps its old address until the verify step.
    service.route("POST", QStringLiteral("/api/me/email/start"), refusing([&service, &accounts](const ServiceRequest &request) {
                      const Json body = objectBody(request);
                      checkPassword(accounts, *request.userId, body);
                      checkTotp(accounts, *request.userId, body, "totp_code");
                      // Trimmed and lowered exactly as in the verify step, because the code is
                      // looked up again by this text.
                      const QString email = textField(body, "new_email").trimmed().toLower();
                      if (!email.contains(QLatin1Char('@')))
                          throw ServiceRefusal(400, "invalid_email");
                      if (QString::fromStdString(service.user(*request.userId).value("email", std::string())) == email)
                          throw ServiceRefusal(400, "same_email");
                      // Uses the same error word as a malformed address; only the status 409 tells
                      // the two apart.
                      if (accounts.userByEmail(email))
                          throw ServiceRefusal(409, "invalid_email");
                      accounts.mail(email, QStringLiteral("email_change"));
                      return ServiceResponse::json(200, Json{{"sent", true}});
                  }));

    service.route("POST", QStringLiteral("/api/me/email/verify"), refusing([&service, &accounts](const ServiceRequest &request) {
                      const Json body = objectBody(request);
                      const QString email = textField(body, "new_email").trimmed().toLower();
                      // Failures are counted per account and under their own prefix, so wrong
                      // codes here do not add to the count of wrong passwords.
                      const QString lock = QStringLiteral("email:") + QString::number(*request.userId);
                      accounts.checkNotLocked(lock);
                      const std::optional<QString> sent = accounts.lastCode(email, QStringLiteral("email_change"));
                      // A code that was never sent is treated like a wrong one: both count as a
                      // failure and give the same answer.
                      if (!sent || *sent != textField(body, "code").trimmed()) {
                          accounts.countFailure(lock);
                          throw ServiceRefusal(400, "invalid_code");
                      }
                      // Checked again because another account may have taken the address since the
                      // code was mailed. The code is used up only after this, so a conflict does
                      // not spend it.
                      if (accounts.userByEmail(email))
                          throw ServiceRefusal(409, "invalid_email");
                      accounts.useCode(email, QStringLiteral("email_change"));
                      Json &me = service.user(*request.userId);
                      me["email"] = email.toStdString();
                      return ServiceResponse::json(200, me);
                  }));

    // The new secret is only parked as pending; one already in force keeps working until the
    // enable step. Calling setup again replaces the pending secret, and codes from the earlier one
    // no longer fit.
    service.route("POST", QStringLiteral("/api/me/totp/setup"), [&service, &accounts](const ServiceRequest &request) {
        // 20 bytes are 160 bits, which make exactly 32 base32 letters with nothing left over.
        const QByteArray secret = secureRandomBytes(20);
        accounts.pendingTotpSecrets[*request.userId] = secret;
        const std::string email = service.user(*request.userId).value("email", std::string());
        const std::string text = base32(secret).toStdString();
        // The URI names SHA256 because authenticator apps assume SHA1 when no algorithm is given,
        // and their codes would then not match.
        return ServiceResponse::json(
            200, Json{{"secret", text},
                      {"uri", "otpauth://totp/Velmora:" + email + "?secret=" + text + "&issuer=Velmora&algorithm=SHA256"}});
    });

    service.route("POST", QStringLiteral("/api/me/totp/enable"), refusing([&service, &accounts](const ServiceRequest &request) {
                      const auto pending = accounts.pendingTotpSecrets.find(*request.userId);
                      // A correct code proves that the caller's app holds the pending secret.
                      // Without a pending secret the second test is not reached, so the iterator
                      // is never read at the end.
                      if (pending == accounts.pendingTotpSecrets.end() ||
                          !AccountStore::totpMatches(pending->second, textField(objectBody(request), "code")))
                          throw ServiceRefusal(400, "invalid_totp");
                      // Copied before the erase, which invalidates the iterator that the secret is
                      // read through.
                      accounts.totpSecrets[*request.userId] = pending->second;
                      accounts.pendingTotpSecrets.erase(pending);
                      Json &me = service.user(*request.userId);
                      me["totp_enabled"] = true;
                      me["totp_enabled_at"] = jsonDate(QDateTime::currentDateTimeUtc());
                      // The last use belonged to an earlier secret; erasing a missing key does
                      // nothing.
                      me.erase("totp_last_used_at");
                      return ServiceResponse::json(200, Json{{"ok", true}});
                  }));

    service.route("POST", QStringLiteral("/api/me/totp/disable"), refusing([&service, &accounts](const ServiceRequest &request) {
                      const Json body = objectBody(request);
                      // Needed up front because checkTotp passes silently for an account without a
                      // secret.
                      if (!accounts.totpSecrets.contains(*request.userId))
                          throw ServiceRefusal(400, "totp_not_enabled");
                      checkPassword(accounts, *request.userId, body);
                      checkTotp(accounts, *request.userId, body, "code");
                      accounts.totpSecrets.erase(*request.userId);
                      service.user(*request.userId)["totp_enabled"] = false;
                      return ServiceResponse::json(200, Json{{"ok", true}});
                  }));

    // The way out for someone who can no longer produce a code: the password opens a challenge,
    // and answering it in the finish step switches the second factor off.
    service.route("POST", QStringLiteral("/api/me/totp/recovery/start"),
                  refusing([&service, &accounts](const ServiceRequest &request) {
                      checkPassword(accounts, *request.userId, objectBody(request));
                      return ServiceResponse::json(200, recoveryChallenge(service, *request.userId));
                  }));

    service.route("POST", QStringLiteral("/api/me/totp/recovery/finish"),
                  refusing([&service, &accounts](const ServiceRequest &request) {
                      // The result is not used, so a wrong answer can stop the request only by
                      // throwing, and that has to happen before the secret is erased.
                      answeredChallenge(service, objectBody(request), *request.userId);
                      accounts.totpSecrets.erase(*request.userId);
                      service.user(*request.userId)["totp_enabled"] = false;
                      return ServiceResponse::json(200, Json{{"ok", true}});
                  }));
}

void addSessionRoutes(LoopbackService &service) {
    AccountStore &accounts = service.accounts();

    service.route("GET", QStringLiteral("/api/me/sessions"), [&accounts](const ServiceRequest &request) {
        Json list = Json::array();
        for (const AccountStore::Session *session : accounts.sessionsOf(*request.userId))
            list.push_back(sessionJson(*session, callerToken(request)));
        return ServiceResponse::json(200, list);
    });

    service.route("DELETE", QStringLiteral("/api/me/sessions/{id}"), [&accounts](const ServiceRequest &request) {
        bool valid = false;
        // Text that is no number sets valid to false and ends in the same 404 as an unknown id.
        const qint64 id = request.params.at(QStringLiteral("id")).toLongLong(&valid);
        // Another account's session is as unknown as one that never was.
        if (!valid || !accounts.endSession(*request.userId, id))
            return ServiceResponse::error(404, QStringLiteral("not_found"));
        return ServiceResponse::json(200, Json{{"ok", true}});
    });

    // Ends the caller's other sessions and keeps the one whose token made the request. The number
    // comes from counting before and after: with four sessions, one remains and the answer is 3.
    service.route("DELETE", QStringLiteral("/api/me/sessions"), [&accounts](const ServiceRequest &request) {
        const qint64 before = qint64(accounts.sessionsOf(*request.userId).size());
        accounts.endSessions(*request.userId, callerToken(request));
        const qint64 after = qint64(accounts.sessionsOf(*request.userId).size());
        return ServiceResponse::json(200, Json{{"ended", before - after}});
    });
}

} // namespace

// Throws on failure, so a caller may simply carry on after it. Calls that leave out the key use
// the default given in the declaration.
void checkPassword(AccountStore &accounts, qint64 userId, const Json &body, const char *key) {
    const QString lock = QStringLiteral("password:") + QString::number(userId);
    // Comes before the comparison, so during a lock even the right password is not tried.
    accounts.checkNotLocked(lock);
    if (!accounts.passwordMatches(userId, textField(body, key))) {
        accounts.countFailure(lock);
        throw ServiceRefusal(403, "invalid_password");
    }
    // A success wipes the count, so only failures in a row add up to a lock.
    accounts.clearFailures(lock);
}

// Asks for a code only if the account has a secret in force; a pending one does not count.
void checkTotp(AccountStore &accounts, qint64 userId, const Json &body, const char *key) {
    const auto secret = accounts.totpSecrets.find(userId);
    if (secret == accounts.totpSecrets.end())
        return;
    const QString code = textField(body, key);
    // An empty code gets its own error, so a client can tell that it must ask for one from the
    // case where the code was wrong.
    if (code.isEmpty())
        throw ServiceRefusal(401, "totp_required");
    if (!AccountStore::totpMatches(secret->second, code))
        throw ServiceRefusal(401, "invalid_totp");
}

// Registers the whole group on one service. The handlers keep a reference to it, so it must live
// as long as they can be called.
void addAccountRoutes(LoopbackService &service) {
    addProfileRoutes(service);
    addCredentialRoutes(service);
    addSessionRoutes(service);

    service.route("GET", QStringLiteral("/api/me"),
                  [&service](const ServiceRequest &request) { return ServiceResponse::json(200, service.user(*request.userId)); });

    // Asked at every start, signed in or not.
    service.route(
        "GET", QStringLiteral("/api/about"),
        [](const ServiceRequest &) {
            Json about = Json::object();
            about["copyright"] = "© Velmora";
            about["max_upload_mb"] = 100;
            return ServiceResponse::json(200, about);
        },
        LoopbackService::Access::open);

    service.route("GET", QStringLiteral("/status"), [&service](const ServiceRequest &request) {
        // Anything but format=json gets the HTML page. Both forms answer 503 while the service is
        // down, so a caller can rely on the status code alone.
        if (request.queryValue(QStringLiteral("format")) != QStringLiteral("json"))
            return ServiceResponse::bytes(service.down ? 503 : 200, "text/html; charset=utf-8",
                                          "<!doctype html><title>Velmora status</title>");
        Json document = Json::object();
        // Down outranks incidents. An incident under any key makes the whole "degraded", even one
        // that matches none of the four parts listed.
        document["status"] = service.down ? "down" : service.incidents.empty() ? "ok" : "degraded";
        document["services"] = statusParts(request.queryValue(QStringLiteral("lang")), service);
        return ServiceResponse::json(service.down ? 503 : 200, document);
    });
}
