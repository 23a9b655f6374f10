/*
 * Gives settings pages their shared building blocks: rows made from registry entries, switch rows,
 * and helpers that find the surrounding stack, router or message host from a widget. Changes and
 * openings run as detached tasks whose failures go to one logging category. A switch row only
 * reports the wanted value; the page has to show the saved one.
 */
#include "screens/settings/settings_rows.h"

#include "api/detached.h"
#include "l10n/l10n.h"
#include "screens/settings/settings_entry.h"
#include "screens/settings/settings_registry.h"
#include "screens/root/root_view.h"
#include "state/app_state.h"
#include "toolkit/snack_bar_host.h"
#include "widgets/common.h"
#include "widgets/settings_stack.h"
#include "widgets/switch_row.h"

#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcSettingsPages, "velmora.screens.settings")

SettingsRow *entryRow(AppState &state, const QString &id, const QString &key, SettingsRow::Options options) {
    const SettingsEntry &entry = settingsEntry(id);
    // Icon and title given by the caller win; the entry fills in only what is empty.
    if (options.icon.isEmpty())
        options.icon = entry.icon;
    if (options.title.isEmpty())
        options.title = l10n::trLang(state.locale(), entry.titleKey);
    auto *row = new SettingsRow(std::move(options));
    row->setObjectName(key);
    return row;
}

void openEntry(QWidget *context, AppState &state, const QString &id) {
    runDetached(settingsEntry(id).open(context, state), lcSettingsPages(), "settings entry: ");
}

SettingsRow *switchRow(SettingsRow::Options options, bool on, const QString &key, std::function<void(bool)> change) {
    auto *toggle = new KitSwitch;
    toggle->setObjectName(key);
    toggle->setChecked(on);
    // The texts are read here because options is moved into the row below.
    toggle->setAccessibleName(options.title);
    toggle->setAccessibleDescription(options.subtitle);
    // The row is the one stop of the keyboard; the switch answers the pointer and a screen reader.
    toggle->setFocusPolicy(Qt::NoFocus);
    // The button has already flipped when clicked arrives, so the old value is put back until the
    // change is saved. With the switch off, a click gives checked = true, the switch returns to
    // off and change(true) runs. setChecked emits no clicked signal, so this does not repeat.
    QObject::connect(toggle, &QAbstractButton::clicked, toggle, [toggle, change](bool checked) {
        toggle->setChecked(!checked);
        change(checked);
    });
    options.trailing = toggle;
    options.onTap = [toggle = QPointer<KitSwitch>(toggle)] {
        if (toggle && toggle->isEnabled())
            toggle->click();
    };
    auto *row = new SettingsRow(std::move(options));
    row->setObjectName(key + QStringLiteral("-row"));
    return row;
}

namespace {

// Parameters are taken by value so that the coroutine frame keeps them alive while runAction is
// awaited.
QCoro::Task<> changeOf(QWidget *context, std::function<QCoro::Task<>()> change, QString success) {
    co_await runAction(context, change, success);
}

} // namespace

void runChange(QWidget *context, std::function<QCoro::Task<>()> change, QString success) {
    runDetached(changeOf(context, std::move(change), std::move(success)), lcSettingsPages(), "settings change: ");
}

void showMessage(QWidget *context, const QString &text) {
    if (toolkit::SnackBarHost *host = toolkit::SnackBarHost::of(context))
        host->show({text});
}

void closePage(QWidget *page) {
    SettingsStack *stack = SettingsStack::nearest(page);
    // Pops only when the page is on top, so one that finishes late beneath another does not close
    // the wrong page.
    if (stack && stack->currentWidget() == page)
        stack->pop();
}

toolkit::Router *routerOf(QWidget *context) {
    for (QWidget *widget = context; widget; widget = widget->parentWidget())
        if (auto *root = qobject_cast<RootView *>(widget))
            return &root->router();
    return nullptr;
}
