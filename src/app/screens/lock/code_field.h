#pragma once

#include <QString>

class QLabel;
class QLineEdit;

// An obscured field that takes up to 12 digits.
QLineEdit *makeCodeField(const QString &objectName, const QString &placeholder);
// The error line under the fields, hidden while empty.
QLabel *makeErrorLine();
