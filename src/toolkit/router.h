#pragma once

#include "route_pattern.h"

#include <QList>
#include <QObject>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

namespace toolkit {

// One entry of the router's stack.
struct RouteMatch {
    QString location;  // as navigated to, query included
    QString path;      // without query
    QString pattern;   // the matching pattern's text; empty when no route matches
    RouteParams params;
    QVariant extra;    // the value handed along with the navigation
};

// The application's routes and its stack of pages. `go` replaces the stack
// with one location, `push` adds one above, `pop` removes the top one. The
// redirect guard is asked about every location that is entered and again at
// every `refresh` (the owner calls it on each state change).
class Router : public QObject {
    Q_OBJECT
public:
    // Answers the location to go to instead, or none to stay.
    using Guard = std::function<std::optional<QString>(const QString &path)>;

    explicit Router(const QStringList &patterns, QObject *parent = nullptr);

    void setGuard(Guard guard);

    void go(const QString &location, const QVariant &extra = {});
    void push(const QString &location, const QVariant &extra = {});
    bool canPop() const { return _stack.size() > 1; }
    // Removes the top page; false when only one is left.
    bool pop();
    // Re-runs the guard for the current location and follows its redirect.
    void refresh();

    const std::vector<RouteMatch> &stack() const { return _stack; }
    // The top of the stack; an empty match before the first navigation.
    const RouteMatch &current() const;
    QString currentPath() const { return current().path; }

    // The match of a location with no guard applied.
    RouteMatch match(const QString &location, const QVariant &extra = {}) const;

Q_SIGNALS:
    void changed();

private:
    // The location after following the guard's redirects; a chain longer than
    // the number of routes is a loop and stops where it is.
    QString redirected(const QString &location) const;

    std::vector<RoutePattern> _patterns;
    Guard _guard;
    std::vector<RouteMatch> _stack;
};

} // namespace toolkit
