/*
 * Edits a local copy of one key's exceptions and sends it on save. The picker reports ticks to
 * choose(), which changes _out and calls render() to hand the new set back to the picker, so _out
 * is the one source of what is ticked. Nothing reaches the state before _save().
 */
#include "screens/settings/privacy/except_page.h"

#include "api/detached.h"
#include "api/json.h"
#include "api/privacy_choices.h"
#include "l10n/l10n.h"
#include "screens/contact_picker/contact_picker.h"
#include "screens/settings/settings_rows.h"
#include "state/app_state.h"
#include "widgets/buttons.h"
#include "widgets/common.h"

#include <QPointer>

#include <algorithm>

namespace {

KitButton *saveAction(const QString &language) {
    auto *button = new KitButton(l10n::trLang(language, QStringLiteral("save")), KitButton::Style::text);
    button->setObjectName(QStringLiteral("except-save"));
    return button;
}

} // namespace

// The button is made while the base is constructed and found again by its object name, so the name
// here and in saveAction() must agree.
ExceptPage::ExceptPage(AppState &state, QString key, QWidget *parent)
    : SettingsPage(l10n::trLang(state.locale(), QStringLiteral("privacy_except")), {}, {saveAction(state.locale())},
                   parent),
      _state(state), _key(std::move(key)), _saveButton(findChild<KitButton *>(QStringLiteral("except-save"))) {
    setObjectName(QStringLiteral("except-page"));
    connect(_saveButton, &QAbstractButton::clicked, this, [this] {
        if (!_busy)
            runDetached(_save(), lcSettingsPages(), "privacy exceptions: ");
    });
    if (state.privacy()) {
        const QSet<qint64> kept = state.privacy()->except(_key);
        _out = QList<qint64>(kept.begin(), kept.end());
        // A QSet has no fixed order; sorting gives the list a stable start.
        std::sort(_out.begin(), _out.end());
    }
    _picker = new ContactPicker([this](qint64 userId, bool ticked) { choose(userId, ticked); },
                                QStringLiteral("no_contacts"));
    setChildren({_picker});
    render();
}

void ExceptPage::render() {
    const QSet<qint64> chosen(_out.begin(), _out.end());
    _picker->showContacts(_state.sortedContacts(), chosen);
}

void ExceptPage::choose(qint64 userId, bool ticked) {
    // Removing first keeps an id from appearing twice when it is ticked again. From [3, 8],
    // ticking 3 gives [8, 3].
    _out.removeOne(userId);
    if (ticked)
        _out.append(userId);
    render();
}

QCoro::Task<> ExceptPage::_save() {
    QPointer<ExceptPage> self(this);
    _busy = true;
    _saveButton->setEnabled(false);
    Json ids = Json::array();
    for (qint64 id : _out)
        ids.push_back(id);
    const std::string key = toStdString(_key);
    // For the key "photo", [5, 9] gives {"photo": "except", "except": {"photo": [5, 9]}}. An empty
    // list gives "contacts" and an empty array.
    const Json body{{key, _out.isEmpty() ? "contacts" : "except"}, {"except", Json{{key, ids}}}};
    AppState *state = &_state;
    const std::function<QCoro::Task<>()> save = [state, body] { return state->setPrivacy(body); };
    const bool saved = co_await runAction(this, save, l10n::trLang(_state.locale(), QStringLiteral("saved")));
    if (!self)
        co_return;
    _busy = false;
    _saveButton->setEnabled(true);
    // After a failed save the page stays open with its ticks, and the button works again.
    if (saved)
        closePage(this);
}
