#pragma once

#include "widgets/settings_page.h"

#include <QCoroTask>

#include <optional>

class AppState;
class SettingsRow;

// The signed-in user's contact link as a QR code, with rows that share,
// copy or renew it. Loaded once after its first frame; a user who never had
// a link gets one made.
class ContactQrPage : public SettingsPage {
    Q_OBJECT
public:
    explicit ContactQrPage(AppState &state, QWidget *parent = nullptr);

    const std::optional<QString> &link() const { return _link; }
    bool failed() const { return _failed; }

private:
    // True when it produced a link.
    QCoro::Task<bool> _load(bool renew);
    QCoro::Task<> _renew();
    QCoro::Task<> _share();
    void _copy();
    void showSnack(const QString &key);
    void refresh();
    QWidget *codeCard();
    QWidget *actionsCard();

    AppState &_state;
    std::optional<QString> _link;
    bool _failed = false;
    bool _loading = false;
    SettingsRow *_shareRow = nullptr;
};
