#pragma once

#include "state/app_state.h"
#include "widgets/settings_page.h"

#include <QCoroTask>

#include <optional>

namespace toolkit {
class Router;
}

// The page of a contact link opened inside the application: whose link it
// is, and a contact request to them, or their conversation when they are a
// contact already. The link is read once after the first frame.
class ContactLinkPage : public SettingsPage {
    Q_OBJECT
public:
    ContactLinkPage(AppState &state, toolkit::Router *router, QString token, QWidget *parent = nullptr);

    const std::optional<AppState::ContactLinkInfo> &info() const { return _info; }
    bool invalid() const { return _invalid; }
    bool requested() const { return _requested; }

private:
    QCoro::Task<> _read();
    QCoro::Task<> _ask();
    QCoro::Task<> _openConversation();
    void refresh();
    QList<QWidget *> content();

    AppState &_state;
    toolkit::Router *_router;
    QString _token;
    std::optional<AppState::ContactLinkInfo> _info;
    bool _invalid = false;
    bool _asking = false;
    bool _requested = false;
};
