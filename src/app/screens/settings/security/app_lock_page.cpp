/*
 * Shows the application lock's settings and changes them only after the needed steps have
 * succeeded. Rows are drawn from the application state, together with one answer the page keeps
 * itself: whether the device can check the user. That answer comes later than the first drawing,
 * so the page is drawn again when it arrives. The switch and the delay each run as a detached
 * coroutine that writes to the state as its last step.
 */
#include "screens/settings/security/app_lock_page.h"

#include "api/detached.h"
#include "platform/passkeys.h"
#include "screens/lock/app_lock_access.h"
#include "screens/lock/verify_identity.h"
#include "screens/settings/settings_rows.h"
#include "state/app_state.h"
#include "toolkit/theme.h"
#include "widgets/pick_choice.h"
#include "widgets/settings_parts.h"

#include <QPointer>

AppLockPage::AppLockPage(AppState &state, QWidget *parent)
    : LiveSettingsPage(state, QStringLiteral("app_lock"), {}, parent) {
    setObjectName(QStringLiteral("app-lock-page"));
    // The page is drawn before the device is asked, so it does not wait for the answer;
    // _askDeviceCheck() draws it again.
    rebuild();
    runDetached(_askDeviceCheck(), lcSettingsPages(), "device check: ");
}

const QList<qint64> &AppLockPage::delays() {
    static const QList<qint64> offered{0, 60, 300, 900, 1800, 3600};
    return offered;
}

// The key is built from the number, so 300 gives "app_lock_after_300". Each value added to
// delays() needs a text under its own key.
QString AppLockPage::delayText(const QString &language, qint64 seconds) {
    return l10n::trLang(language, QStringLiteral("app_lock_after_") + QString::number(seconds));
}

QList<QWidget *> AppLockPage::content() {
    AppState &app = state();
    const bool on = app.appLock();
    const QColor primary = toolkit::Theme::current().color(toolkit::ColorRole::primary);
    SettingsRow::Options lock{.icon = on ? QStringLiteral("lock") : QStringLiteral("lock_open"),
                              .iconColor = on ? std::optional<QColor>(primary) : std::nullopt,
                              .title = text(QStringLiteral("app_lock")),
                              .subtitle = text(QStringLiteral("app_lock_desc"))};
    SettingsRow *toggle = switchRow(lock, on, QStringLiteral("app-lock-switch"), [this](bool value) {
        runDetached(_switch(value), lcSettingsPages(), "app lock: ");
    });
    auto *delay = new SettingsRow({.icon = QStringLiteral("timer"),
                                   .title = text(QStringLiteral("app_lock_delay")),
                                   .subtitle = delayText(app.locale(), app.appLockDelay()),
                                   .chevron = true,
                                   .onTap = [this] { runDetached(_pickDelay(), lcSettingsPages(), "app lock delay: "); }});
    delay->setObjectName(QStringLiteral("app-lock-delay"));
    // The row stays visible while the lock is off, with the stored delay, but cannot be used.
    delay->setEnabled(on);
    auto *code = new SettingsRow(
        {.icon = QStringLiteral("pin"),
         .title = text(QStringLiteral("secret_code")),
         .subtitle = text(app.hasLockCode() ? QStringLiteral("secret_code_set") : QStringLiteral("secret_code_unset")),
         .chevron = true,
         .onTap = [this] { openEntry(this, state(), QStringLiteral("secret_code")); }});
    code->setObjectName(QStringLiteral("app-lock-secret-code"));

    // While the answer is pending it counts as no, so the first drawing speaks of the code and not
    // of the device's own check.
    const bool biometric = _deviceCheck.value_or(false);
    const auto info = [this](const char *icon, const char *key) {
        return new SettingsRow({.icon = QString::fromLatin1(icon), .title = text(QString::fromLatin1(key))});
    };
    return {new SettingsHeader(QStringLiteral("fingerprint"), std::nullopt, {}, text(QStringLiteral("app_lock_intro"))),
            new SettingsCard({toggle, delay, code}),
            new SettingsSection(text(QStringLiteral("app_lock_how"))),
            new SettingsCard({biometric ? info("fingerprint", "app_lock_device_bio") : info("pin", "app_lock_device_code"),
                              info("phone", "app_lock_calls_note"), info("devices", "app_lock_this_device")})};
}

// Turning the lock on first makes sure that a code exists, then verifies the user; turning it off
// needs only the verification. Stopping at either step returns before setAppLock(), so the setting
// keeps its value. The access object is a local shared by both steps and lives in the coroutine
// frame across the waits.
QCoro::Task<> AppLockPage::_switch(bool on) {
    QPointer<AppLockPage> self(this);
    AppState &app = state();
    AppLockAccess access(app);
    if (on) {
        const bool codeSet = co_await ensureLockCode(this, access, app.locale());
        if (!codeSet || !self)
            co_return;
    }
    const bool verified = co_await verifyIdentity(this, access, app.clock(), app.locale());
    if (!verified || !self)
        co_return;
    co_await app.setAppLock(on);
}

QCoro::Task<> AppLockPage::_pickDelay() {
    // The rule that a delay can be chosen only while the lock is on is kept here too, and not just
    // by the disabled row.
    if (!state().appLock())
        co_return;
    QPointer<AppLockPage> self(this);
    AppState &app = state();
    const QString language = app.locale();
    // The delay is read before the list opens, both to mark the present choice and to compare with
    // the picked one: picking 300 when it is already 300 writes nothing.
    const qint64 current = app.appLockDelay();
    // Each choice gets a key of its own from its seconds, such as "app-lock-delay-300", which
    // stays unique as long as delays() has no duplicates.
    const std::function<QString(const qint64 &)> keyOf = [](const qint64 &seconds) {
        return QStringLiteral("app-lock-delay-") + QString::number(seconds);
    };
    const std::function<QString(const qint64 &)> labelOf = [language](const qint64 &seconds) {
        return delayText(language, seconds);
    };
    const QString title = text(QStringLiteral("app_lock_delay"));
    const std::optional<qint64> picked = co_await pickChoice<qint64>(this, delays(), current, keyOf, labelOf, title);
    if (!picked || !self || *picked == current)
        co_return;
    co_await app.setAppLockDelay(*picked);
}

QCoro::Task<> AppLockPage::_askDeviceCheck() {
    QPointer<AppLockPage> self(this);
    const bool available = co_await Passkeys::available();
    if (!self)
        co_return;
    _deviceCheck = available;
    // The kept answer does not change the rows already drawn, so they are built again to choose
    // between the two texts.
    rebuild();
}
