/*
 * Works out where a back request leads when the router has no page to pop. backParent() maps the
 * current path and the user's state to a parent path, or to none. ParentBack registers handle()
 * with the back dispatcher when it is first shown; handle() then sends the router to that parent,
 * or returns false to decline the request.
 */
#include "widgets/parent_back.h"

#include "toolkit/router.h"
#include "widgets/kit_state.h"

#include <QRegularExpression>
#include <QVBoxLayout>

// The rules are tried from top to bottom and the first match decides. A null state is treated as
// signed out, with nothing locked or archived.
std::optional<QString> backParent(const QString &path, const KitState *state) {
    if (path == QLatin1String("/") || path == QLatin1String("/share"))
        return std::nullopt;
    // The second group holds whatever follows the id: "/c/42/media" gives 42 and "/media", so its
    // parent is "/c/42", while "/c/42" leaves the group empty.
    static const QRegularExpression conversation(QStringLiteral("^/c/(\\d+)(/.*)?$"));
    if (const auto match = conversation.match(path); match.hasMatch()) {
        bool ok = false;
        // Digits too large for a qint64 clear ok, and such a path falls back to "/".
        const qint64 id = match.captured(1).toLongLong(&ok);
        if (!match.captured(2).isEmpty())
            return ok ? QStringLiteral("/c/") + QString::number(id) : QStringLiteral("/");
        // Locked is tested before archived, so a conversation that is both goes back to the locked
        // list.
        if (ok && state && state->isLocked(id))
            return QStringLiteral("/locked");
        if (ok && state && state->isArchived(id))
            return QStringLiteral("/archived");
        return QStringLiteral("/");
    }
    if (path == QLatin1String("/contacts/add"))
        return QStringLiteral("/contacts");
    if (path.startsWith(QLatin1String("/settings/")))
        return QStringLiteral("/settings");
    if (path == QLatin1String("/forgot"))
        return QStringLiteral("/login");
    if (state && state->loggedIn()) {
        static const QStringList signedOut{QStringLiteral("/login"), QStringLiteral("/signup"),
                                           QStringLiteral("/setup-encryption"), QStringLiteral("/terms")};
        if (signedOut.contains(path) || path.startsWith(QLatin1String("/invite/")) ||
            path.startsWith(QLatin1String("/reset-password/")))
            return std::nullopt;
        return QStringLiteral("/");
    }
    return std::nullopt;
}

ParentBack::ParentBack(QWidget *child, toolkit::Router *router, QWidget *parent) : QWidget(parent), _router(router) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
}

void ParentBack::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // A widget can be shown many times; this check keeps it from registering again while its
    // handler is active.
    if (!_back.active())
        _back = toolkit::BackDispatcher::of(this).add([this] { return handle(); });
}

bool ParentBack::handle() {
    // Only the shown page of the top of the stack; overlays and pushed pages are asked first.
    if (!isVisible() || _router->canPop())
        return false;
    const auto parent = backParent(_router->currentPath(), KitState::current());
    if (!parent)
        return false;
    _router->go(*parent);
    return true;
}
