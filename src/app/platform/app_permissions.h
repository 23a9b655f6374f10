#pragma once

#include <QCoroTask>
#include <QString>

#include <vector>

namespace velmora::engine {
class Messenger;
}

// A system permission of the application that the user may need to fix.
struct AppPermission {
    QString id;
    bool required = false;
    bool granted = false;
};

// The application's system permissions, through "brastel.quorin/permissions".
// The desktop asks for none, so the list is empty and nothing is offered to fix.
class AppPermissions {
public:
    explicit AppPermissions(velmora::engine::Messenger &messenger);

    static QCoro::Task<std::vector<AppPermission>> status();
    // Opens the system's settings for the permission; failures reach the caller.
    QCoro::Task<> fix(QString id);

private:
    velmora::engine::Messenger &_messenger;
};
