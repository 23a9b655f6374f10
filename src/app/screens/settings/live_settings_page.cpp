/*
 * Redraws a page from the state whenever `AppState::changed` fires and puts the keyboard focus
 * back. The base constructor only connects the signal, since `content` is pure virtual and cannot
 * run until the subclass is constructed.
 */
#include "screens/settings/live_settings_page.h"

#include "state/app_state.h"

#include <QApplication>

LiveSettingsPage::LiveSettingsPage(AppState &state, const QString &titleKey, const QList<QWidget *> &actions,
                                   QWidget *parent)
    : SettingsPage(l10n::trLang(state.locale(), titleKey), {}, actions, parent), _state(state) {
    connect(&state, &AppState::changed, this, &LiveSettingsPage::rebuild);
}

QString LiveSettingsPage::text(const QString &key, const l10n::Params &params) const {
    return l10n::trLang(_state.locale(), key, params);
}

void LiveSettingsPage::rebuild() {
    QWidget *focused = QApplication::focusWidget();
    // Read before the children are replaced, as the focused widget may not outlive that. Focus
    // outside this page, or on a control without an object name, is left alone.
    const QString focusKey = focused && isAncestorOf(focused) ? focused->objectName() : QString();
    setChildren(content());
    if (focusKey.isEmpty())
        return;
    const QList<QWidget *> found = findChildren<QWidget *>(focusKey);
    for (QWidget *widget : found)
        if (!widget->isHidden() && widget != focused) {
            widget->setFocus(Qt::OtherFocusReason);
            break;
        }
}
