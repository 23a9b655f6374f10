#pragma once

#include "api/message.h"

#include <QLocale>
#include <QString>

struct ChatPeople;

// The sentence of a message of kind "system" (a group change, a change of the disappearing-message delay or a
// call record written by the service as a JSON event). A text that is not a JSON object comes back unchanged; an
// event this version does not know gives the empty text.
QString systemText(const QLocale &locale, const ChatPeople &people, const Message &message);

// "1 h 02 min", "1 min 05 s", "2 min", "45 s".
QString formatCallDuration(qint64 seconds);
// "0:07", "1:15", "60:00".
QString formatVoiceDuration(qint64 milliseconds);
// The label of a disappearing-message delay.
QString ephemeralLabel(const QLocale &locale, qint64 seconds);
