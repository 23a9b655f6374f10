#pragma once

#include "state/app_state.h"

#include <QObject>
#include <QString>

#include <memory>

class ApiClient;
class HttpClient;
class Preferences;
class SecureStorage;
class UpdateService;

// What the entry point prepares below the view and owns for the life of the
// process: the preferences store, the interface language, data-usage
// counting (flushed whenever the application is hidden), the one REST client
// with counting on, and the one application state. The entry point hands
// `language()` to the desktop service, builds the root view over `state()`,
// then calls `start()`.
class AppCore : public QObject {
public:
    // The application's own preferences and the service of the build.
    explicit AppCore(SecureStorage &secrets);
    AppCore(std::unique_ptr<Preferences> prefs, SecureStorage &secrets, const QString &baseUrl, Clock &clock,
            AppState::Options options);
    ~AppCore() override;

    const QString &language() const { return _language; }
    Preferences &prefs() const { return *_prefs; }
    ApiClient &api() const { return *_api; }
    AppState &state() const { return *_state; }
    UpdateService &updates() const { return *_updates; }

    // Starts the state's start-up without waiting for it; failures are logged.
    void start();

private:
    std::unique_ptr<Preferences> _prefs;
    QString _language;
    std::unique_ptr<ApiClient> _api;
    std::unique_ptr<HttpClient> _downloads;
    std::unique_ptr<UpdateService> _updates;
    std::unique_ptr<AppState> _state;
};
