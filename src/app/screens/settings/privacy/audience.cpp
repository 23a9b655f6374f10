/*
 * Turns a stored audience into text and lets the user choose another. Both functions take their
 * label keys from choiceLabelKey(), so a row and the sheet name an audience alike, apart from the
 * count of exceptions that the row adds.
 */
#include "screens/settings/privacy/audience.h"

#include "api/json.h"
#include "api/privacy_choices.h"
#include "l10n/l10n.h"
#include "screens/settings/privacy/except_page.h"
#include "screens/settings/settings_open.h"
#include "screens/settings/settings_rows.h"
#include "state/app_state.h"
#include "widgets/common.h"
#include "widgets/pick_choice.h"

#include <QPointer>

namespace {

// "contacts" becomes "aud_contacts"; "last_seen" as an audience has a text of its own.
QString choiceLabelKey(const QString &audience) {
    return audience == QLatin1String("last_seen") ? QStringLiteral("privacy_online_same")
                                                  : QStringLiteral("aud_") + audience;
}

} // namespace

QString audienceLabel(const QString &language, const PrivacyChoices &choices, const QString &key) {
    const QString audience = choices.audience(key);
    if (audience == QLatin1String("except"))
        return l10n::trLang(language, QStringLiteral("aud_except_n"),
                            {{QStringLiteral("n"), QString::number(choices.except(key).size())}});
    return l10n::trLang(language, choiceLabelKey(audience));
}

// The key and title key are taken by value because the coroutine still needs them after its waits.
// The language and current audience are copied before the sheet opens for the same reason.
QCoro::Task<> pickAudience(QWidget *context, AppState &state, QString key, QString titleKey) {
    if (!state.privacy())
        co_return;
    QPointer<QWidget> guard(context);
    const QString language = state.locale();
    const QString current = state.privacy()->audience(key);
    const QList<QString> options = PrivacyChoices::audienceChoices(key);
    const std::function<QString(const QString &)> keyOf = [key](const QString &audience) {
        return QStringLiteral("audience-") + key + QLatin1Char('-') + audience;
    };
    const std::function<QString(const QString &)> labelOf = [language](const QString &audience) {
        return l10n::trLang(language, choiceLabelKey(audience));
    };
    const QString title = l10n::trLang(language, titleKey);
    const std::optional<QString> picked = co_await pickChoice<QString>(context, options, current, keyOf, labelOf, title);
    if (!picked || !guard)
        co_return;
    // This comes before the comparison with the current audience, so picking "except" again still
    // opens the page to edit the list.
    if (*picked == QLatin1String("except")) {
        co_await openSettings(context, new ExceptPage(state, key));
        co_return;
    }
    if (*picked == current)
        co_return;
    // The body names just the changed key, as in {"photo": "contacts"}.
    const std::function<QCoro::Task<>()> save = [&state, key, audience = *picked] {
        return state.setPrivacy(Json{{toStdString(key), toStdString(audience)}});
    };
    co_await runAction(context, save);
}
