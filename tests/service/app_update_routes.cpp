// The program's updates: the document of the newest build and its packages.
#include "app_update_routes.h"

#include "loopback_service.h"

AppUpdateOffer &appUpdateOffer(LoopbackService &service) {
    auto *offer = service.findChild<AppUpdateOffer *>(QString(), Qt::FindDirectChildrenOnly);
    return offer ? *offer : *new AppUpdateOffer(&service);
}

void addAppUpdateRoutes(LoopbackService &service) {
    AppUpdateOffer *offer = &appUpdateOffer(service);
    // Asked before sign-in too, from the sign-in screen.
    service.route(
        "GET", QStringLiteral("/api/app/linux"),
        [offer](const ServiceRequest &) {
            // Without a newer build the document offers none: no build above any running one.
            return ServiceResponse::json(200, offer->document.value_or(Json{{"build", 0}}));
        },
        LoopbackService::Access::open);
    service.route("GET", QStringLiteral("/downloads/{name}"), [offer](const ServiceRequest &request) {
        const auto package = offer->packages.find(request.params.at(QStringLiteral("name")));
        if (package == offer->packages.end())
            return ServiceResponse::error(404, QStringLiteral("not_found"));
        return ServiceResponse::bytes(200, "application/vnd.debian.binary-package", package->second);
    });
}
