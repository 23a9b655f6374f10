#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

class QWidget;

// One entry of a context sheet; its control key is "context-" and its key.
struct SheetAction {
    QString key;
    QString icon;
    QString label;  // shown as given (callers translate)
    bool danger = false;
};

// The context menu with a preview: over the window blurred and tinted, the
// preview on a card at the top-left corner and under it a card of the
// actions, at most 340 px wide. Ends with the chosen entry's key, with "open"
// for a tap on the preview, or with none when dismissed (a tap beside the
// cards, Escape or back). The sheet takes the preview over.
QCoro::Task<std::optional<QString>> showContextSheet(QWidget *context, QList<SheetAction> actions, QWidget *preview);
