// The account and service information endpoints: GET /api/me, GET /api/about
// and the public status document GET /status.
#include "loopback_service.h"

namespace {

// The names of the service's parts in the interface languages; French is the base.
Json statusParts(const QString &language, bool down) {
    static const std::map<QString, std::array<const char *, 2>> names{
        {QStringLiteral("fr"), {"Messagerie", "Fichiers"}},
        {QStringLiteral("en"), {"Messaging", "Files"}},
        {QStringLiteral("de"), {"Nachrichten", "Dateien"}},
        {QStringLiteral("it"), {"Messaggi", "File"}},
    };
    const auto found = names.find(language);
    const auto &[messaging, files] = (found == names.end() ? names.at(QStringLiteral("fr")) : found->second);
    Json parts = Json::array();
    parts.push_back({{"id", "messaging"}, {"name", messaging}, {"detail", ""}, {"status", down ? "down" : "ok"}});
    parts.push_back({{"id", "files"}, {"name", files}, {"detail", ""}, {"status", "ok"}});
    return parts;
}

} // namespace

void addAccountRoutes(LoopbackService &service) {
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
        if (request.queryValue(QStringLiteral("format")) != QStringLiteral("json"))
            return ServiceResponse::bytes(service.down ? 503 : 200, "text/html; charset=utf-8",
                                          "<!doctype html><title>Velmora status</title>");
        Json document = Json::object();
        document["status"] = service.down ? "down" : "ok";
        document["services"] = statusParts(request.queryValue(QStringLiteral("lang")), service.down);
        return ServiceResponse::json(service.down ? 503 : 200, document);
    });
}
