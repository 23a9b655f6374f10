#include "screens/settings/privacy/except_page.h"

#include "api/detached.h"
#include "api/json.h"
#include "api/privacy_choices.h"
#include "l10n/l10n.h"
#include "screens/settings/settings_rows.h"
#include "state/app_state.h"
#include "widgets/buttons.h"
#include "widgets/common.h"
#include "widgets/settings_parts.h"

#include <QPointer>

#include <algorithm>

namespace {

KitButton *saveAction(const QString &language) {
    auto *button = new KitButton(l10n::trLang(language, QStringLiteral("save")), KitButton::Style::text);
    button->setObjectName(QStringLiteral("except-save"));
    return button;
}

} // namespace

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
        std::sort(_out.begin(), _out.end());
    }
    render();
}

void ExceptPage::render() {
    const QList<UserInfo> contacts = _state.sortedContacts();
    if (contacts.isEmpty()) {
        setChildren({new SettingsNote(l10n::trLang(_state.locale(), QStringLiteral("no_contacts")))});
        return;
    }
    QList<QWidget *> rows;
    for (const UserInfo &contact : contacts) {
        const bool chosen = _out.contains(contact.id);
        const qint64 id = contact.id;
        auto *row = new SettingsRow({.icon = chosen ? QStringLiteral("check_circle") : QStringLiteral("radio_button_unchecked"),
                                     .title = contact.displayName,
                                     .subtitle = QLatin1Char('@') + contact.username,
                                     .selected = chosen,
                                     .onTap = [this, id] { toggle(id); }});
        row->setObjectName(QStringLiteral("except-contact-") + QString::number(id));
        row->setCheckable(true);
        row->setChecked(chosen);
        rows.append(row);
    }
    setChildren({new SettingsCard(rows)});
}

void ExceptPage::toggle(qint64 userId) {
    if (!_out.removeOne(userId))
        _out.append(userId);
    // The row being clicked goes with the old list: draw anew once the click is over.
    QMetaObject::invokeMethod(this, [self = QPointer<ExceptPage>(this)] {
        if (self)
            self->render();
    }, Qt::QueuedConnection);
}

QCoro::Task<> ExceptPage::_save() {
    QPointer<ExceptPage> self(this);
    _busy = true;
    _saveButton->setEnabled(false);
    Json ids = Json::array();
    for (qint64 id : _out)
        ids.push_back(id);
    const std::string key = toStdString(_key);
    const Json body{{key, _out.isEmpty() ? "contacts" : "except"}, {"except", Json{{key, ids}}}};
    AppState *state = &_state;
    const std::function<QCoro::Task<>()> save = [state, body] { return state->setPrivacy(body); };
    const bool saved = co_await runAction(this, save, l10n::trLang(_state.locale(), QStringLiteral("saved")));
    if (!self)
        co_return;
    _busy = false;
    _saveButton->setEnabled(true);
    if (saved)
        closePage(this);
}
