#pragma once

#include "api/message.h"

#include <QCoroTask>
#include <QList>
#include <QLocale>
#include <QSet>
#include <QStringList>

#include <optional>

class AppState;
class QWidget;

// One row of a message's action sheet.
struct MessageSheetRow {
    QString key;    // what the sheet closes with: "reply", "copy", "dl:" + attachment id...
    QString icon;
    QString label;  // translated
    bool danger = false;
};

// What the action sheet of a message offers, as the message stood when it opened.
struct MessageSheetPlan {
    bool reactions = false;  // the quick reactions row
    QSet<QString> myEmojis;  // the user's own reactions, marked in that row
    QList<MessageSheetRow> rows;

    static MessageSheetPlan of(const AppState &state, const Message &message, const QLocale &locale);
};

// The rows of an administrative alert's sheet: copy (when the alert parses), then delete.
QList<MessageSheetRow> alertSheetRows(const Message &message, const QLocale &locale);

// Shows the sheet of a plan; ends with the chosen key ("react:" + emoji, "more_reactions" or a row's key), or none.
QCoro::Task<std::optional<QString>> showMessageSheet(QWidget *context, MessageSheetPlan plan, QStringList reactions);
