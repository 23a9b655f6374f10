#pragma once

#include <QString>
#include <QStringList>

// One route of the application: its pattern and the translation key of the
// title its page carries.
struct AppRoute {
    QString pattern;
    QString titleKey;
};

// The application's routes, in matching order.
const QList<AppRoute> &appRoutes();
QStringList appRoutePatterns();
