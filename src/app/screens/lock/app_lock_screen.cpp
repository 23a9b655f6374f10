/*
 * Shows the app lock's page and opens the lock after the user's identity is verified. The first
 * show queues unlock(), and the button calls it too; _busy lets one verification run at a time,
 * and a failed or cancelled one leaves the page up for another try.
 */
#include "screens/lock/app_lock_screen.h"

#include "api/detached.h"
#include "l10n/l10n.h"
#include "screens/lock/lock_access.h"
#include "screens/lock/verify_identity.h"
#include "state/app_state_logging.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"
#include "widgets/buttons.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

AppLockScreen::AppLockScreen(LockAccess &access, Clock &clock, const QString &language, QWidget *parent)
    : QWidget(parent), _access(access), _clock(clock), _language(language) {
    // A child widget is see-through by default; filling the background keeps what lies beneath
    // from showing.
    setAutoFillBackground(true);
    const auto tr = [&](const char *key) { return l10n::trLang(language, QString::fromLatin1(key)); };
    auto *title = new QLabel(tr("app_locked_title"));
    title->setFont(toolkit::Theme::current().font(toolkit::TextStyle::titleLarge));
    auto *description = new QLabel(tr("app_locked_desc"));
    _button = new KitButton(tr("unlock"), KitButton::Style::filled);
    _button->setObjectName(QStringLiteral("unlockButton"));
    connect(_button, &QAbstractButton::clicked, this, &AppLockScreen::unlock);

    auto *layout = new QVBoxLayout(this);
    layout->addStretch();
    for (QWidget *child : std::initializer_list<QWidget *>{title, description, _button})
        layout->addWidget(child, 0, Qt::AlignHCenter);
    layout->addStretch();
}

void AppLockScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (_prompted)
        return;
    _prompted = true;
    // After the first frame.
    QTimer::singleShot(0, this, &AppLockScreen::unlock);
}

void AppLockScreen::unlock() {
    if (_busy)
        return;
    _busy = true;
    runDetached(runUnlock(), lcState(), "app unlock: ");
}

QCoro::Task<> AppLockScreen::runUnlock() {
    // The screen may be destroyed while the question is open, so no member is touched before this
    // pointer is checked.
    QPointer<AppLockScreen> self(this);
    const bool verified = co_await verifyIdentity(this, _access, _clock, _language);
    if (!self)
        co_return;
    // Cleared before unlockApp(), which comes last so that nothing of the screen is used after it.
    _busy = false;
    if (verified)
        _access.unlockApp();
}
