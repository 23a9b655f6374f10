/*
 * Answers the permission list with a fixed empty vector and forwards a fix request over the
 * messenger's channel. The messenger is held by reference and must outlive any pending fix.
 */
#include "platform/app_permissions.h"

#include "platform/channel_call.h"

AppPermissions::AppPermissions(velmora::engine::Messenger &messenger) : _messenger(messenger) {}

QCoro::Task<std::vector<AppPermission>> AppPermissions::status() { co_return std::vector<AppPermission>{}; }

QCoro::Task<> AppPermissions::fix(QString id) {
    const QString channel = QStringLiteral("brastel.quorin/permissions");
    const QString method = QStringLiteral("fix");
    velmora::engine::Value argument(std::move(id));
    co_await callChannel(_messenger, channel, method, std::move(argument));
}
