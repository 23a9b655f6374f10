#pragma once

#include "api/user_info.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>

#include <set>

class AppState;
class QVBoxLayout;
namespace toolkit {
class Router;
}

// The users whom the account has blocked, each with a way to unblock them.
// It loads their records from the service whenever the set of blocked ids
// changes and shows those still blocked; it takes no room when none is. A
// tap on a user's avatar opens their profile.
class BlockedSection : public QWidget {
    Q_OBJECT
public:
    BlockedSection(AppState &state, toolkit::Router *router, QWidget *parent = nullptr);

private:
    void stateChanged();
    QCoro::Task<> load();
    void rebuild();

    AppState &_state;
    toolkit::Router *_router;
    QList<UserInfo> _users;
    std::set<qint64> _knownIds;
    QString _shown;
    QVBoxLayout *_column;
};
