#pragma once

#include "api/json.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <map>
#include <optional>

class LoopbackService;

// The newest build that the service offers, and the packages it serves for
// download under "/downloads/{name}".
class AppUpdateOffer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The document of GET /api/app/linux; none offers no update (build 0).
    std::optional<Json> document;
    std::map<QString, QByteArray> packages;
};

// The service's offer; made with the service.
AppUpdateOffer &appUpdateOffer(LoopbackService &service);
