#pragma once

#include "api/my_storage.h"
#include "screens/settings/live_settings_page.h"

#include <QCoroTask>

#include <optional>

// Automatic cleaning by the service: on or off, the kinds it may delete, the
// age a file needs first, what it would free and what its last run did.
// The page works on its own copy of the storage summary, replaced by every
// answer of the service.
class AutoCleanPage : public LiveSettingsPage {
    Q_OBJECT
public:
    AutoCleanPage(AppState &state, MyStorage summary, QWidget *parent = nullptr);

    const MyStorage &summary() const { return _summary; }
    bool busy() const { return _busy; }

    static QString ageLabel(const QString &language, qint64 days);

protected:
    QList<QWidget *> content() override;

private:
    QString kindSub(const QString &kind) const;
    QWidget *result();
    QCoro::Task<> _toggle(bool on);
    QCoro::Task<> _setKind(QString kind, bool on);
    QCoro::Task<> _pickAge();
    QCoro::Task<> _set(std::optional<qint64> days, std::optional<QStringList> kinds, std::optional<bool> on);
    QCoro::Task<> _manage();

    MyStorage _summary;
    bool _busy = false;
};
