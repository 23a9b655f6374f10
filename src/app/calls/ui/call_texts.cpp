/*
 * Picks the closing text of a call: an error key goes before the outcome, and without call data
 * the call is treated as not outgoing.
 */
#include "calls/ui/call_texts.h"

#include "calls/call_service.h"
#include "calls/ui/call_view_rules.h"
#include "l10n/l10n.h"

QString callEndedText(const QLocale &locale, const CallService &calls) {
    if (calls.errorKey) {
        const QString text = l10n::tr(locale, *calls.errorKey);
        return text == *calls.errorKey ? l10n::tr(locale, QStringLiteral("sys_call_failed")) : text;
    }
    const bool outgoing = calls.call && calls.call->outgoing;
    return l10n::tr(locale, endedTextKey(calls.outcome, outgoing));
}
