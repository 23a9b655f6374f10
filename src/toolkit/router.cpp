/*
 * Keeps a stack of matched locations and emits changed() after the stack is altered. A navigation
 * first passes through the guard in redirected(), then match() turns the resulting location into
 * an entry with its pattern and parameters, and that entry goes on the stack. A redirect found by
 * push or refresh ends in go, so it replaces the whole stack.
 */
#include "router.h"

#include <QLoggingCategory>

namespace toolkit {

Q_LOGGING_CATEGORY(lcRouter, "velmora.toolkit.router")

Router::Router(const QStringList &patterns, QObject *parent) : QObject(parent) {
    for (const QString &pattern : patterns)
        _patterns.emplace_back(pattern);
}

void Router::setGuard(Guard guard) { _guard = std::move(guard); }

RouteMatch Router::match(const QString &location, const QVariant &extra) const {
    RouteMatch result{location, pathOf(location), {}, {}, extra};
    // The first pattern that fits wins, so "/c/new" must be listed before "/c/:id" to be reached.
    for (const RoutePattern &pattern : _patterns) {
        if (auto params = pattern.match(result.path)) {
            result.pattern = pattern.text();
            result.params = std::move(*params);
            break;
        }
    }
    return result;
}

QString Router::redirected(const QString &location) const {
    QString target = location;
    if (!_guard)
        return target;
    for (std::size_t hops = 0; hops <= _patterns.size(); ++hops) {
        // The guard sees the path alone, but its answer is compared with the full target: for
        // "/a?x=1" the answer "/a" counts as a redirect and drops the query.
        const auto next = _guard(pathOf(target));
        if (!next || *next == target)
            return target;
        target = *next;
    }
    qCWarning(lcRouter) << "redirect loop at" << target;
    return target;
}

void Router::go(const QString &location, const QVariant &extra) {
    const QString target = redirected(location);
    _stack.clear();
    // A redirect drops extra, since it belongs to the location first asked for.
    _stack.push_back(match(target, target == location ? extra : QVariant()));
    Q_EMIT changed();
}

void Router::push(const QString &location, const QVariant &extra) {
    const QString target = redirected(location);
    if (target != location) {
        go(target);
        return;
    }
    _stack.push_back(match(target, extra));
    Q_EMIT changed();
}

bool Router::pop() {
    if (!canPop())
        return false;
    _stack.pop_back();
    Q_EMIT changed();
    return true;
}

void Router::refresh() {
    if (_stack.empty())
        return;
    const QString target = redirected(current().location);
    if (target != current().location)
        go(target);
}

const RouteMatch &Router::current() const {
    static const RouteMatch none;
    return _stack.empty() ? none : _stack.back();
}

} // namespace toolkit
