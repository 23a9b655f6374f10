#pragma once

#include "state/app_state.h"
#include "state/call_mount.h"

#include <QObject>
#include <QString>

#include <memory>

class ApiClient;
class CallService;
class HttpClient;
class Preferences;
class SecureStorage;
class UpdateService;

// What the entry point prepares below the view and owns for the life of the
// process: the preferences store, the interface language, data-usage
// counting (flushed whenever the application is hidden), the one REST client
// with counting on, the one application state and, where the machine has a
// WebRTC engine, the one call controller. The entry point hands
// `language()` to the desktop service, builds the root view over `state()`,
// then calls `start()`.
class AppCore : public QObject {
public:
    // The application's own preferences, against the service at `baseUrl`.
    AppCore(SecureStorage &secrets, const QString &baseUrl, CallMedia media = {});
    AppCore(std::unique_ptr<Preferences> prefs, SecureStorage &secrets, const QString &baseUrl, Clock &clock,
            AppState::Options options, CallMedia media = {});
    ~AppCore() override;

    const QString &language() const { return _language; }
    Preferences &prefs() const { return *_prefs; }
    ApiClient &api() const { return *_api; }
    AppState &state() const { return *_state; }
    UpdateService &updates() const { return *_updates; }
    // None without a WebRTC engine.
    CallService *calls() const { return _calls.get(); }

    // Starts the state's start-up without waiting for it; failures are logged.
    void start();

private:
    std::unique_ptr<Preferences> _prefs;
    QString _language;
    std::unique_ptr<ApiClient> _api;
    std::unique_ptr<HttpClient> _downloads;
    std::unique_ptr<UpdateService> _updates;
    std::unique_ptr<AppState> _state;
    // Goes before the state that mirrors it.
    std::unique_ptr<CallService> _calls;
};
