#pragma once

#include "widgets/app_shell.h"

#include <QString>
#include <QStringList>

#include <optional>

// One route of the application: its pattern and the translation key of the
// title its page carries.
struct AppRoute {
    QString pattern;
    QString titleKey;
};

// The application's routes, in matching order.
const QList<AppRoute> &appRoutes();
QStringList appRoutePatterns();

// The section of the navigation that a page of a signed-in user belongs to,
// or none for a page outside the sections (sign-in, terms, sharing).
std::optional<ShellSection> shellSectionOf(const QString &path);
