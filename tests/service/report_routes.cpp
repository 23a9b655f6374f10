// The account's storage and files, the client version report, user reports,
// messages to the support staff and the assistant:
// GET/PUT /api/me/storage, GET /api/me/storage/files, POST /api/me/storage/delete,
// PUT /api/me/client, POST /api/reports, POST /api/support, GET/POST /api/assistant,
// POST /api/assistant/rate and PUT /api/me/assistant.
#include "report_routes.h"

#include "conversation_routes.h"
#include "loopback_service.h"

// Makes an account's summary on the first ask and keeps it, so a new account gets 0 bytes used of
// 1000 and auto_clean off. It hands back a copy: a caller that changes the summary has to store it
// again, as the PUT handler below does.
Json SupportDesk::storageOf(qint64 userId) {
    auto found = storage.find(userId);
    if (found == storage.end())
        found = storage.emplace(userId, Json{{"used_bytes", 0}, {"quota_bytes", 1000}, {"auto_clean", false}}).first;
    return found->second;
}

// Looks for a desk among the service's direct children and makes one with the service as parent
// when there is none. Tests and route handlers that pass the same service therefore share one
// desk, and Qt deletes it together with the service.
SupportDesk &supportDesk(LoopbackService &service) {
    auto *desk = service.findChild<SupportDesk *>(QString(), Qt::FindDirectChildrenOnly);
    return desk ? *desk : *new SupportDesk(&service);
}

namespace {

// The handlers capture the desk as a plain pointer, which holds because the service owns the desk.
// Those that parse a body or throw ServiceRefusal are wrapped in refusing; the two plain reads are
// not.
void addStorageRoutes(LoopbackService &service, SupportDesk *desk) {
    service.route("GET", QStringLiteral("/api/me/storage"), [desk](const ServiceRequest &request) {
        return ServiceResponse::json(200, desk->storageOf(*request.userId));
    });
    service.route("PUT", QStringLiteral("/api/me/storage"), refusing([desk](const ServiceRequest &request) {
                      Json summary = desk->storageOf(*request.userId);
                      const Json body = request.json();
                      // Just these two keys are copied, so a body that also names used_bytes or
                      // quota_bytes leaves both as they were.
                      for (const auto &[key, value] : body.items())
                          if (key == "auto_clean" || key == "auto_clean_kinds")
                              summary[key] = value;
                      // The minimum age is asked for as "auto_clean_days" and told as "min_age_days".
                      if (const auto days = body.find("auto_clean_days"); days != body.end())
                          summary["min_age_days"] = *days;
                      desk->storage[*request.userId] = summary;
                      return ServiceResponse::json(200, summary);
                  }));
    service.route("GET", QStringLiteral("/api/me/storage/files"), [desk](const ServiceRequest &request) {
        const QString kind = request.queryValue(QStringLiteral("kind"));
        const qint64 offset = request.queryValue(QStringLiteral("offset")).toLongLong();
        const qint64 limit = request.queryValue(QStringLiteral("limit")).toLongLong();
        Json listed = Json::array();
        qint64 index = 0;
        for (const Json &file : desk->files[*request.userId]) {
            // Files of another kind are passed over before index moves, so offset counts within
            // the filtered list.
            if (!kind.isEmpty() && file.value("category", std::string()) != toStdString(kind))
                continue;
            // With offset 2 and limit 3, indexes 0 and 1 are passed over, 2 to 4 are listed, and
            // from 5 on the full list stops further files.
            if (index++ >= offset && static_cast<qint64>(listed.size()) < limit)
                listed.push_back(file);
        }
        return ServiceResponse::json(200, Json{{"files", listed}});
    });
    service.route("POST", QStringLiteral("/api/me/storage/delete"), refusing([desk](const ServiceRequest &request) {
                      const Json ids = request.json().value("ids", Json());
                      if (!ids.is_array())
                          throw ServiceRefusal(400, "bad_request");
                      std::vector<Json> &files = desk->files[*request.userId];
                      // An id that matches no file of this account has no effect; another
                      // account's files are out of reach because the list is picked by userId.
                      std::erase_if(files, [&](const Json &file) {
                          return std::find(ids.begin(), ids.end(), file.value("id", Json())) != ids.end();
                      });
                      return ServiceResponse::json(200, Json{{"deleted", ids.size()}});
                  }));
}

void addAssistantRoutes(LoopbackService &service, SupportDesk *desk) {
    service.route("GET", QStringLiteral("/api/assistant"), [desk](const ServiceRequest &) {
        return ServiceResponse::json(200, Json{{"online", desk->assistantOnline}});
    });
    service.route("POST", QStringLiteral("/api/assistant"), refusing([&service, desk](const ServiceRequest &request) {
                      // A user record without an assistant section counts as not allowed.
                      // Permission is checked before availability, so such a user gets 403 even
                      // while the assistant is offline.
                      const Json section = service.user(*request.userId).value("assistant", Json::object());
                      if (section.value("allowed", false) != true)
                          return ServiceResponse::error(403, QStringLiteral("assistant_not_allowed"));
                      if (!desk->assistantOnline)
                          return ServiceResponse::error(503, QStringLiteral("assistant_unavailable"));
                      // Recorded after both checks, so refused questions do not show up in
                      // assistantQuestions.
                      desk->assistantQuestions.push_back(request.json());
                      return ServiceResponse::json(200, desk->assistantAnswer);
                  }));
    service.route("POST", QStringLiteral("/api/assistant/rate"), refusing([desk](const ServiceRequest &request) {
                      desk->ratings.push_back(request.json());
                      return ServiceResponse::json(200, Json::object());
                  }));
    service.route("PUT", QStringLiteral("/api/me/assistant"), refusing([&service](const ServiceRequest &request) {
                      const Json allowed = request.json().value("allowed", Json());
                      if (!allowed.is_boolean())
                          throw ServiceRefusal(400, "bad_request");
                      Json &user = service.user(*request.userId);
                      // The section is read, changed and put back whole, so its other keys
                      // survive. user is a reference into the service, which is how the question
                      // route sees the change.
                      Json section = user.value("assistant", Json::object());
                      section["allowed"] = allowed;
                      user["assistant"] = section;
                      return ServiceResponse::json(200, user);
                  }));
}

} // namespace

void addReportRoutes(LoopbackService &service) {
    SupportDesk *desk = &supportDesk(service);
    addStorageRoutes(service, desk);
    addAssistantRoutes(service, desk);
    service.route("PUT", QStringLiteral("/api/me/client"), refusing([desk](const ServiceRequest &request) {
                      desk->clients[*request.userId] = request.json();
                      return ServiceResponse::json(200, Json::object());
                  }));
    service.route("POST", QStringLiteral("/api/reports"), refusing([desk](const ServiceRequest &request) {
                      Json report = request.json();
                      if (!report.is_object())
                          throw ServiceRefusal(400, "bad_request");
                      // Set from the signed-in user after parsing, so a reporter_id in the body is
                      // overwritten.
                      report["reporter_id"] = *request.userId;
                      desk->reports.push_back(report);
                      return ServiceResponse::json(200, Json{{"id", desk->reports.size()}});
                  }));
    service.route("POST", QStringLiteral("/api/support"), refusing([desk](const ServiceRequest &request) {
                      Json message = request.json();
                      const Json subject = message.value("subject", Json());
                      const Json text = message.value("message", Json());
                      // The subject may be empty but must be text; the message must be text with
                      // at least one character. The type is tested before get, which would throw
                      // on anything else.
                      if (!subject.is_string() || !text.is_string() || text.get<std::string>().empty())
                          throw ServiceRefusal(400, "bad_request");
                      // Support messages name the sender as user_id, where reports use
                      // reporter_id.
                      message["user_id"] = *request.userId;
                      desk->supportMessages.push_back(message);
                      // The first message gets S-1, the second S-2.
                      return ServiceResponse::json(
                          200, Json{{"ref", "S-" + std::to_string(desk->supportMessages.size())}});
                  }));
}
