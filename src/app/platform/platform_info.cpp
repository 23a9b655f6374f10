/*
 * Answers questions about this computer with tasks that finish without waiting; only the time zone
 * and system name are looked up.
 */
#include "platform/platform_info.h"

#include "platform/platform_logging.h"
#include "state/client_names.h"

#include <QTimeZone>

QCoro::Task<ClientInfo> computerInfo() { co_return ClientInfo{QString(), localOsName()}; }

QCoro::Task<ClientInfo> readClientInfo() {
    try {
        // Awaited inside the try, since returning the task itself would let its exception pass the
        // handler.
        co_return co_await computerInfo();
    } catch (const std::exception &error) {
        qCWarning(lcPlatform).noquote() << "client: " << error.what();
    }
    co_return ClientInfo{};
}

QCoro::Task<std::optional<QString>> timeZoneName() {
    const QByteArray zone = QTimeZone::systemTimeZoneId();
    if (zone.isEmpty() || !QTimeZone(zone).isValid())
        co_return std::nullopt;
    co_return QString::fromUtf8(zone);
}

QCoro::Task<bool> unmeteredNetwork() { co_return true; }

QCoro::Task<> ScreenPrivacy::apply(bool) { co_return; }
