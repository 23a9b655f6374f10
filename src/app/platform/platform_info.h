#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

// How this computer describes itself to the service.
struct ClientInfo {
    QString model;
    QString os;
};

// Model (always empty here) and the operating system's own name and version.
QCoro::Task<ClientInfo> computerInfo();
// computerInfo, or two empty texts when it fails (logged). Never fails.
QCoro::Task<ClientInfo> readClientInfo();
// The system's IANA time zone, or none when it is unknown.
QCoro::Task<std::optional<QString>> timeZoneName();
// Whether the network is unmetered: always so on the desktop.
QCoro::Task<bool> unmeteredNetwork();

// Hiding the window's content from screen capture: not available here.
namespace ScreenPrivacy {
QCoro::Task<> apply(bool on);
}
