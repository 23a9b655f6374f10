#pragma once

#include "api/sign_ins.h"
#include "screens/settings/live_settings_page.h"

#include <QCoroTask>

#include <optional>

// The account's sign-in sessions, one per device or browser, with a way to end
// any session but this device's, or all the others at once. The list is
// loaded after the first frame and again after every sign-out.
class DevicesPage : public LiveSettingsPage {
    Q_OBJECT
public:
    explicit DevicesPage(AppState &state, QWidget *parent = nullptr);

    const std::optional<QList<SessionInfo>> &sessions() const { return _sessions; }

    // The texts of a session row, in the language.
    static QString title(const QString &language, const SessionInfo &session);
    static QString appText(const SessionInfo &session);
    static QString details(const QString &language, const SessionInfo &session, const QDateTime &now);

protected:
    QList<QWidget *> content() override;

private:
    QWidget *sessionRow(const SessionInfo &session);
    QCoro::Task<> _load();
    QCoro::Task<> _revoke(qint64 sessionId);
    QCoro::Task<> _signOutOthers();
    QCoro::Task<> _info(SessionInfo session);

    std::optional<QList<SessionInfo>> _sessions;
};
