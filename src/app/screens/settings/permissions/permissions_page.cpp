/*
 * Lists the permissions that the source reports and sends the user to the system for those not
 * granted. refresh() reads the list, stores it and calls rebuild(), which draws the whole page
 * from _permissions alone. A refresh starts when the page is made, when the application becomes
 * active and some time after fix() has finished. Reading and fixing go through PermissionSource,
 * so the page itself does not touch the host channel.
 */
#include "screens/settings/permissions/permissions_page.h"

#include "api/clock.h"
#include "api/detached.h"
#include "l10n/l10n.h"
#include "platform/host_channels.h"
#include "screens/settings/settings_rows.h"
#include "state/app_state.h"
#include "toolkit/theme.h"
#include "widgets/buttons.h"
#include "widgets/settings_parts.h"

#include <QGuiApplication>
#include <QPointer>

#include <algorithm>

using toolkit::ColorRole;
using toolkit::Theme;

namespace {

constexpr Clock::Duration kRecheckDelay{800};
const QColor grantedDark = QColor::fromRgba(0xFF3DDC84);
const QColor grantedLight = QColor::fromRgba(0xFF1B873F);
const QColor optionalMissing = QColor::fromRgba(0xFFB26A00);

} // namespace

// The messenger is looked up at each call, and without one the call ends quietly. AppPermissions
// is a local of the coroutine, so it lives until its fix has finished. The lambda captures
// nothing, so the running coroutine does not depend on the lambda's lifetime.
PermissionSource PermissionSource::system() {
    return {&AppPermissions::status, [](QString id) -> QCoro::Task<> {
                velmora::engine::Messenger *messenger = HostChannels::messenger();
                if (!messenger)
                    co_return;
                AppPermissions permissions(*messenger);
                co_await permissions.fix(std::move(id));
            }};
}

PermissionsPage::PermissionsPage(AppState &state, PermissionSource source, QWidget *parent)
    : SettingsPage(l10n::trLang(state.locale(), QStringLiteral("perm_title")), {}, {}, parent), _state(state),
      _source(std::move(source)) {
    setObjectName(QStringLiteral("permissions-page"));
    rebuild();
    // With this as the context, the connection ends with the page, although qGuiApp lives on.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState now) {
        if (now == Qt::ApplicationActive)
            runDetached(refresh(), lcSettingsPages(), "permissions: ");
    });
    runDetached(refresh(), lcSettingsPages(), "permissions: ");
}

QString PermissionsPage::text(const QString &key) const { return l10n::trLang(_state.locale(), key); }

// Reads into a local first and replaces _permissions only when the read succeeded and the page
// still exists. A failed read is logged and leaves the last list on screen.
QCoro::Task<> PermissionsPage::refresh() {
    QPointer<PermissionsPage> self(this);
    std::vector<AppPermission> read;
    try {
        read = co_await _source.status();
    } catch (const std::exception &error) {
        qCInfo(lcSettingsPages) << "permissions unread:" << error.what();
        co_return;
    }
    if (!self)
        co_return;
    _permissions = std::move(read);
    rebuild();
}

QCoro::Task<> PermissionsPage::fix(QString id) {
    QPointer<PermissionsPage> self(this);
    co_await _source.fix(std::move(id));
    // The system may not report the new grant at the moment the call returns, so the list is read
    // again after the delay.
    if (self)
        _recheck = _state.clock().singleShot(kRecheckDelay, [this] {
            runDetached(refresh(), lcSettingsPages(), "permissions: ");
        });
}

// Replaces all children. The missing permissions are copied in the order of the source, so with
// one granted and then A and B missing, the button at the top handles A. It appears from two
// missing ones on; a single one has just the button in its own row.
void PermissionsPage::rebuild() {
    std::vector<AppPermission> toFix;
    std::copy_if(_permissions.begin(), _permissions.end(), std::back_inserter(toFix),
                 [](const AppPermission &permission) { return !permission.granted; });
    QList<QWidget *> children{toFix.empty()
                                  ? new SettingsHeader(QStringLiteral("check_circle"), std::nullopt, {},
                                                       text(QStringLiteral("perm_intro_ok")))
                                  : new SettingsHeader(QStringLiteral("settings"), std::nullopt, {},
                                                       text(QStringLiteral("perm_intro")))};
    if (toFix.size() >= 2) {
        auto *first = new KitButton(text(QStringLiteral("perm_fix_first")), KitButton::Style::filled);
        first->setLeadingIcon(QStringLiteral("auto_fix_high"));
        first->setObjectName(QStringLiteral("perm-fix-first"));
        // The id is copied into the slot, because toFix is gone once this method returns.
        connect(first, &QAbstractButton::clicked, this, [this, id = toFix.front().id] {
            runDetached(fix(id), lcSettingsPages(), "permission fix: ");
        });
        children.append(new SettingsButton(first));
    }
    QList<QWidget *> rows;
    for (const AppPermission &permission : _permissions)
        rows.append(row(permission));
    children.append(new SettingsCard(rows));
    setChildren(children);
}

// The id builds both the text keys and the object names: "abc" gives perm_abc, perm_abc_desc,
// perm-abc and perm-fix-abc. A new permission therefore needs texts under those keys.
QWidget *PermissionsPage::row(const AppPermission &permission) {
    const Theme &theme = Theme::current();
    const QString name = QStringLiteral("perm_") + permission.id;
    QString subtitle = text(name + QStringLiteral("_desc"));
    QString icon = QStringLiteral("check_circle");
    QColor color = theme.dark() ? grantedDark : grantedLight;
    // Three looks: granted keeps the check mark and a green chosen for the theme, missing and
    // required is an error, missing but optional is a warning with the recommendation added to its
    // description.
    if (!permission.granted && permission.required) {
        icon = QStringLiteral("error");
        color = theme.color(ColorRole::error);
    } else if (!permission.granted) {
        icon = QStringLiteral("warning");
        color = optionalMissing;
        subtitle += QLatin1Char(' ') + text(QStringLiteral("perm_recommended"));
    }
    // Stays null for a granted permission, so its row has nothing at the end.
    QWidget *button = nullptr;
    if (!permission.granted) {
        auto *fixButton = new KitButton(text(QStringLiteral("perm_fix")), KitButton::Style::text);
        fixButton->setObjectName(QStringLiteral("perm-fix-") + permission.id);
        connect(fixButton, &QAbstractButton::clicked, this, [this, id = permission.id] {
            runDetached(fix(id), lcSettingsPages(), "permission fix: ");
        });
        button = fixButton;
    }
    auto *made = new SettingsRow({.icon = icon, .iconColor = color, .title = text(name), .subtitle = subtitle,
                                  .trailing = button});
    made->setObjectName(QStringLiteral("perm-") + permission.id);
    return made;
}
