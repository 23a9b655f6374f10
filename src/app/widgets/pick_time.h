#pragma once

#include <QCoroTask>
#include <QString>
#include <QTime>

#include <optional>

class QWidget;

// Asks for a time of day in a dialog under a heading, starting at `initial`:
// on the 24-hour clock when `twentyFourHours`, else with AM and PM. Ends with
// the time confirmed, or none when the dialog is cancelled or dismissed.
// The field carries the control key "time-field", the buttons "time-ok" and "time-cancel".
QCoro::Task<std::optional<QTime>> pickTime(QWidget *context, QTime initial, QString heading, bool twentyFourHours);
