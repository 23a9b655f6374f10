#pragma once

#include <QString>

class QLineEdit;
class QWidget;

// The international display form of a phone number: "+", the country code,
// one space and the national digits grouped by the country's pattern. A text
// without "+" or "00" stays its digits only.
QString formatPhoneNumber(const QString &text);
// The empty text is valid (the number is optional); otherwise the number must
// begin with "+" and fit its country's length, or have 8 to 15 digits when its
// country code is not in the table.
bool isValidPhoneNumber(const QString &text);

// The input formatter of phone fields: a backspace over a group space also
// removes the digit before it; a text not beginning with "+" or "00" gets a
// "+"; the result is formatPhoneNumber of the text with the caret at its end.
struct PhoneNumberFormatter {
    struct Edit {
        QString text;
        int cursor;
    };
    static Edit apply(const QString &oldText, const QString &newText, int newCursor);
    // Formats every edit the user makes in the field.
    static void attach(QLineEdit *field);
};

// The dialog that explains the optional hands-free phone number.
void showHandsfreeInfo(QWidget *context, bool withHiddenSwitch = true);
