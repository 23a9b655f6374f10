#pragma once

#include <QString>

class CallService;
class QLocale;

// The text of the call that just ended: the translation of its error key
// (a key without a text reads as a failed call), else the outcome's text as
// seen from the side that placed it or received it.
QString callEndedText(const QLocale &locale, const CallService &calls);
