#pragma once

#include "toolkit/back_dispatcher.h"

#include <QString>
#include <QWidget>

#include <optional>

class KitState;
namespace toolkit {
class Router;
}

// The parent path of a routed page, or none: a conversation's sub-page goes
// to the conversation, a conversation to the locked or archived list it lives
// in, "/contacts/add" to "/contacts", "/forgot" to "/login", and any other
// page of a signed-in user to "/" (the signed-out and set-up pages aside).
std::optional<QString> backParent(const QString &path, const KitState *state);

// Wraps a routed page: a back request that nothing above the page takes goes
// to the page's parent path.
class ParentBack : public QWidget {
    Q_OBJECT
public:
    ParentBack(QWidget *child, toolkit::Router *router, QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool handle();

    toolkit::Router *_router;
    toolkit::BackDispatcher::Registration _back;
};
