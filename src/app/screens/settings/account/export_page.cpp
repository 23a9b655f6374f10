/*
 * Lists what an export contains and leaves out, and runs it behind an identity check. The
 * constructor builds both lists and the button, whose click starts the _export() coroutine unless
 * an export is running. The coroutine asks for confirmation, locks the button, runs the export
 * through runAction() and unlocks the button again, provided the page still exists.
 */
#include "screens/settings/account/export_page.h"

#include "api/detached.h"
#include "l10n/l10n.h"
#include "screens/lock/app_lock_access.h"
#include "screens/lock/verify_identity.h"
#include "screens/settings/settings_rows.h"
#include "state/app_state.h"
#include "toolkit/theme.h"
#include "widgets/buttons.h"
#include "widgets/common.h"
#include "widgets/settings_parts.h"

#include <QPointer>

ExportPage::ExportPage(AppState &state, QWidget *parent)
    : SettingsPage(l10n::trLang(state.locale(), QStringLiteral("export")), {}, {}, parent), _state(state) {
    setObjectName(QStringLiteral("export-page"));
    const auto text = [&state](const char *key) { return l10n::trLang(state.locale(), QString::fromLatin1(key)); };
    const toolkit::Theme &theme = toolkit::Theme::current();
    // The text key doubles as the row's object name, so the row for "export_in_chats" can be found
    // under that same name in whatever language is shown.
    const auto point = [&text](const char *key, const char *icon, const QColor &color) {
        auto *row = new SettingsRow({.icon = QString::fromLatin1(icon), .iconColor = color, .title = text(key)});
        row->setObjectName(QString::fromLatin1(key));
        return row;
    };
    QList<QWidget *> in;
    for (const char *key : {"export_in_account", "export_in_contacts", "export_in_chats", "export_in_devices", "export_in_other"})
        in.append(point(key, "check", e2eeGreen(theme)));
    QList<QWidget *> out;
    for (const char *key : {"export_out_messages", "export_out_files"})
        out.append(point(key, "block", theme.color(toolkit::ColorRole::error)));
    _button = new KitButton(text("export_button"), KitButton::Style::filled);
    _button->setLeadingIcon(QStringLiteral("download"));
    _button->setObjectName(QStringLiteral("export-button"));
    connect(_button, &QAbstractButton::clicked, this, [this] {
        if (!_busy)
            runDetached(_export(), lcSettingsPages(), "export: ");
    });
    setChildren({new SettingsHeader(QStringLiteral("download"), std::nullopt, {}, text("export_intro")),
                 new SettingsSection(text("export_in")), new SettingsCard(in),
                 new SettingsSection(text("export_out")), new SettingsCard(out), new SettingsNote(text("export_out_why")),
                 new SettingsCard({new SettingsButton(_button)}, {.dividers = false, .padding = 0}),
                 new SettingsNote(text("export_chat_hint"))});
}

QCoro::Task<> ExportPage::_export() {
    QPointer<ExportPage> self(this);
    // Lives in the coroutine's frame, so it stays valid through the whole identity check that
    // refers to it.
    AppLockAccess access(_state);
    const bool confirmed = co_await confirmSensitive(this, access, _state.clock(), _state.locale());
    if (!confirmed || !self)
        co_return;
    // Reached only after a successful check: a refused one returns above with the button still
    // enabled.
    _busy = true;
    _button->setEnabled(false);
    AppState *state = &_state;
    // Holds the state pointer and not the page, so the export can go on after the page is closed.
    const std::function<QCoro::Task<>()> exportData = [state] { return state->exportMyData(); };
    co_await runAction(this, exportData, l10n::trLang(_state.locale(), QStringLiteral("export_done")));
    if (!self)
        co_return;
    // The result of the action is not looked at, so the button comes back after a failure as well
    // and the user can try again.
    _busy = false;
    _button->setEnabled(true);
}
