#pragma once

#include <QString>

class QLabel;
class QLineEdit;

// An obscured field that takes up to 12 digits.
QLineEdit *makeCodeField(const QString &objectName, const QString &placeholder);
// The translation key of what is wrong with a new secret code typed twice
// ("lock_code_invalid", "lock_code_simple", "lock_code_mismatch"), or empty.
QString newCodeProblem(const QString &code, const QString &again);
// The error line under the fields, hidden while empty.
QLabel *makeErrorLine();
