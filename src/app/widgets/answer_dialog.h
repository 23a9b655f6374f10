#pragma once

#include "widgets/buttons.h"

#include <QCoroTask>
#include <QString>

class QWidget;

// A dialog's button that closes it with a yes or no answer.
KitButton *answerButton(const QString &label, KitButton::Style style, const QString &key, bool answer);

// Shows the content as a dialog over the context's window; true only when a
// button that answers yes closed it (false without an overlay host: the content is deleted).
QCoro::Task<bool> answeredYes(QWidget *context, QWidget *content);
