/*
 * Lets the user pick the interface language from a sheet, opened by a text button or a settings
 * row. Both show the current language's own name and open the same coroutine, which passes the
 * choice to the installed state. Nothing here updates the controls directly: they read the
 * language again when the state emits its change signal.
 */
#include "widgets/language_picker.h"

#include "l10n/l10n.h"
#include "toolkit/theme.h"
#include "widgets/buttons.h"
#include "widgets/kit_state.h"
#include "widgets/pick_choice.h"

#include <QHBoxLayout>

using toolkit::ColorRole;
using toolkit::Theme;

namespace {

QString interfaceLanguage() {
    const KitState *state = KitState::current();
    // French stands in until a state is installed.
    return state ? state->locale() : QStringLiteral("fr");
}

} // namespace

QString languageOwnName(const QString &code) {
    for (const auto &[language, name] : l10n::languageNames()) {
        if (language == code)
            return name;
    }
    return code;
}

QCoro::Task<> showLanguageSheet(QWidget *context) {
    const QString current = interfaceLanguage();
    QList<ChoiceRow> rows;
    // The rows keep the order of languageNames(), since the picked index is looked up in that list
    // below.
    for (const auto &[code, name] : l10n::languageNames())
        rows.append(ChoiceRow{QStringLiteral("lang-") + code, name, {}, code == current});
    const auto index = co_await pickChoiceIndex(context, rows, l10n::tr(context->locale(), QStringLiteral("language")));
    if (!index)
        co_return;
    // The state is fetched again after the wait, because it may have been replaced or destroyed
    // while the sheet was open.
    if (KitState *state = KitState::current())
        state->setLocale(l10n::languageNames().at(*index).first);
}

LanguageLink::LanguageLink(QWidget *parent) : QWidget(parent) {
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *button = new KitButton(languageOwnName(interfaceLanguage()), KitButton::Style::text);
    button->setObjectName(QStringLiteral("language-link"));
    button->setAccent(Theme::current().color(ColorRole::onSurface));
    button->setTrailingIcon(QStringLiteral("expand_more"));
    button->setAccessibleName(l10n::tr(locale(), QStringLiteral("language")));
    // The returned task is dropped: a QCoro task starts at once and runs on without being awaited.
    connect(button, &QAbstractButton::clicked, this, [this] { showLanguageSheet(this); });
    layout->addWidget(button, 0, Qt::AlignHCenter);
    if (KitState *state = KitState::current()) {
        // With the button as context, the connection ends when the button is destroyed.
        connect(state, &KitState::changed, button, [button] {
            button->setText(languageOwnName(interfaceLanguage()));
            button->updateGeometry();
        });
    }
}

LanguageTile::LanguageTile(QWidget *parent) : QWidget(parent) {
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *tile = new ChoiceTile({QStringLiteral("language"), l10n::tr(locale(), QStringLiteral("language")),
                                 languageOwnName(interfaceLanguage()), true, {16, 12, 16, 12},
                                 [this] { showLanguageSheet(this); }});
    tile->setObjectName(QStringLiteral("language-tile"));
    layout->addWidget(tile);
    if (KitState *state = KitState::current())
        connect(state, &KitState::changed, tile, [tile] { tile->setValue(languageOwnName(interfaceLanguage())); });
}
