#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class AppState;
class QWidget;

// One place the settings lead to: its id (also the tail of its control keys),
// icon, title key and parent (empty at the top level), what opening it does
// (build a page, or else run an action), whether opening needs the
// sensitive-action confirmation, and when it is available.
struct SettingsEntry {
    QString id;
    QString icon;
    QString titleKey;
    QString parentId;
    std::function<QWidget *(AppState &)> pageBuilder;
    std::function<QCoro::Task<>(QWidget *context)> action;
    bool guarded = false;
    // None, or a rule answering none, means available.
    std::function<std::optional<bool>(AppState &)> availability;

    bool available(AppState &state) const;
    // Runs the action, or builds the page and opens it (after the
    // confirmation when guarded); ends when the opened page is closed.
    QCoro::Task<> open(QWidget *context, AppState &state) const;
};
