/*
 * Lists the account's passkeys and gives each row a menu to rename or remove it. There are no
 * partial updates: the coroutines write _passkeys, _supported or _busy and then call render, which
 * rebuilds the column from those fields. The support check starts in the constructor and the list
 * load at the first show, so either may finish first. A menu choice leads through its dialogs to
 * _change, which runs the request and takes over the list it answers. Each coroutine holds a
 * QPointer to the page and stops after an await if the page is gone.
 */
#include "screens/account/passkeys_page.h"

#include "api/detached.h"
#include "api/json.h"
#include "l10n/l10n.h"
#include "platform/passkeys.h"
#include "screens/account/account_dialogs.h"
#include "screens/lock/verify_identity.h"
#include "screens/onboarding/onboarding_parts.h"
#include "state/app_state.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"
#include "widgets/common.h"
#include "widgets/formatters.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::Theme;

Q_LOGGING_CATEGORY(lcPasskeys, "velmora.screens.passkeys")

PasskeysPage::PasskeysPage(AppState &state, LockAccess &access, std::function<void()> back, QWidget *parent)
    : AccountPage(l10n::trLang(state.locale(), QStringLiteral("passkeys_title")), std::move(back), parent),
      _state(state), _access(access) {
    setObjectName(QStringLiteral("passkeys-page"));
    // Drawn before anything is known: with no list yet the card holds the progress row, and the
    // note on support stays out.
    render();
    runDetached(_askSupport(), lcPasskeys(), "passkey support: ");
}

QString PasskeysPage::text(const char *key) const { return l10n::trLang(_state.locale(), QString::fromLatin1(key)); }

// The base class sees every show, but the load is started by the first one alone, so hiding and
// showing the page again does not repeat it. The page is the timer's context, so the load is
// dropped if the page is destroyed before the timer fires.
void PasskeysPage::showEvent(QShowEvent *event) {
    AccountPage::showEvent(event);
    if (_opened)
        return;
    _opened = true;
    // Once the first frame is drawn.
    QTimer::singleShot(0, this, [this] { runDetached(_load(), lcPasskeys(), "passkeys: "); });
}

QCoro::Task<> PasskeysPage::_askSupport() {
    QPointer<PasskeysPage> self(this);
    const bool available = co_await Passkeys::available();
    if (!self)
        co_return;
    _supported = available;
    render();
}

QCoro::Task<> PasskeysPage::_load() {
    QPointer<PasskeysPage> self(this);
    AppState &state = _state;
    // Captures the state and not the page, so the callable does not depend on the page still
    // existing. As a named local it stays in the coroutine frame for the whole await.
    std::function<QCoro::Task<QList<PasskeyInfo>>()> list = [&state] { return state.listPasskeys(); };
    std::optional<QList<PasskeyInfo>> loaded = co_await runAction<QList<PasskeyInfo>>(this, list);
    if (!self)
        co_return;
    // Without a result, a list already held stays as it is. With none held an empty list is put
    // in, which ends the progress row at the next render.
    if (loaded)
        _passkeys = std::move(*loaded);
    else if (!_passkeys)
        _passkeys.emplace();
    render();
}

// Takes the current time as an argument, so the result depends on the arguments alone. A passkey
// that unlocks, is not synced and was never used gives passkey_unlocks, passkey_not_synced, and a
// third line joining passkey_created and passkey_never_used with a middle dot.
QString PasskeysPage::details(const QLocale &locale, const PasskeyInfo &passkey, const QDateTime &now) {
    const auto tr = [&locale](const char *key, const l10n::Params &params = {}) {
        return l10n::tr(locale, QString::fromLatin1(key), params);
    };
    const QString created = tr("passkey_created", {{QStringLiteral("when"), formatRelative(locale, passkey.createdAt, now)}});
    const QString used = passkey.lastUsedAt
                             ? tr("passkey_used", {{QStringLiteral("when"), formatRelative(locale, *passkey.lastUsedAt, now)}})
                             : tr("passkey_never_used");
    return QStringList{tr(passkey.unlocks ? "passkey_unlocks" : "passkey_signs_in_only"),
                       tr(passkey.synced ? "passkey_synced" : "passkey_not_synced"),
                       created + QStringLiteral(" · ") + used}
        .join(QLatin1Char('\n'));
}

QWidget *PasskeysPage::_tile(const PasskeyInfo &passkey) {
    const Theme &theme = Theme::current();
    auto *menu = new QToolButton;
    menu->setObjectName(QStringLiteral("passkey-menu-%1").arg(passkey.id));
    menu->setIcon(toolkit::icon(QStringLiteral("more_vert"), theme.color(ColorRole::onSurfaceVariant), 24));
    menu->setIconSize({24, 24});
    menu->setAutoRaise(true);
    menu->setCursor(Qt::PointingHandCursor);
    const QString label = text("more_options") + QStringLiteral(": ") + passkey.name;
    menu->setToolTip(label);
    menu->setAccessibleName(label);
    // Read once while the row is built, so a new value of _busy reaches the buttons through the
    // next render.
    menu->setEnabled(!_busy);
    // The handler keeps its own copy of the passkey, because _passkeys can be replaced while the
    // menu or a dialog is open.
    connect(menu, &QToolButton::clicked, this, [this, passkey, menu] {
        runDetached(_menu(passkey, menu), lcPasskeys(), "passkey menu: ");
    });
    SettingsRow::Options spec;
    spec.icon = QStringLiteral("key");
    spec.iconColor = theme.color(passkey.unlocks ? ColorRole::primary : ColorRole::onSurfaceVariant);
    spec.title = passkey.name;
    spec.subtitle = details(QLocale(_state.locale()), passkey, _state.clock().now());
    spec.trailing = menu;
    auto *row = new SettingsRow(std::move(spec));
    // The id keeps the object names distinct where names repeat: passkey 7 has the row passkey-7
    // and the button passkey-menu-7.
    row->setObjectName(QStringLiteral("passkey-%1").arg(passkey.id));
    return row;
}

void PasskeysPage::render() {
    // Dialogs and messages of the page speak the interface language.
    setLocale(QLocale(_state.locale()));
    clear();
    const Theme &theme = Theme::current();
    QVBoxLayout *column = body();
    column->addWidget(new SettingsHeader(QStringLiteral("fingerprint"), theme.color(ColorRole::primary), {}, text("passkeys_intro")));
    column->addWidget(new SettingsCard({settingsPoint(QStringLiteral("cloud"), QColor(0xEF, 0x6C, 0x00), 22, text("passkeys_warning")),
                                    settingsPoint(QStringLiteral("password"), theme.color(ColorRole::primary), 22,
                                                  text("passkeys_password_stays"))},
                                     {.dividers = false}));
    // Adding needs the device's own authenticator.
    if (_supported == false) {
        // An empty optional does not equal false, so the note waits for a definite no and does not
        // appear while the check is still running.
        auto *note = new SettingsNote(text("passkeys_unsupported"));
        note->setObjectName(QStringLiteral("passkeys-unsupported"));
        column->addWidget(note);
    }
    QList<QWidget *> rows;
    // An absent list means still loading and an empty one means no passkeys, so the two must not
    // be merged.
    if (!_passkeys) {
        rows.append(centredProgress(QStringLiteral("passkeys-loading")));
    } else if (_passkeys->isEmpty()) {
        auto *none = new SettingsRow({.icon = QStringLiteral("key"),
                                      .iconColor = theme.color(ColorRole::onSurfaceVariant),
                                      .title = text("passkeys_none")});
        none->setObjectName(QStringLiteral("passkeys-none"));
        rows.append(none);
    } else {
        for (const PasskeyInfo &passkey : *_passkeys)
            rows.append(_tile(passkey));
    }
    column->addWidget(new SettingsCard(rows, {56}));
    column->addStretch(1);
}

// The passkey comes by value because the coroutine outlives the call that started it. The anchor
// is used before the first await and not after it, since a render in the meantime deletes the
// row's button.
QCoro::Task<> PasskeysPage::_menu(PasskeyInfo passkey, QWidget *anchor) {
    QPointer<PasskeysPage> self(this);
    QWidget *rename = iconMenuItem(this, QStringLiteral("rename"), QStringLiteral("edit"), text("passkey_rename"));
    rename->setObjectName(QStringLiteral("passkey-rename"));
    QWidget *remove = iconMenuItem(this, QStringLiteral("remove"), QStringLiteral("delete"), text("passkey_remove"), true);
    remove->setObjectName(QStringLiteral("passkey-remove"));
    const QList<QWidget *> items{rename, remove};
    // The lower left corner of the button in page coordinates: for a button 40 high, its point (0,
    // 40) mapped to the page.
    const QPoint at = anchor->mapTo(this, QPoint(0, anchor->height()));
    const std::optional<QVariant> chosen = co_await showMenu(this, at, items);
    if (!self || !chosen)
        co_return;
    // Two items were offered, so whatever is not rename is the removal. A third item needs its own
    // branch here, or choosing it would start a removal.
    if (chosen->toString() == u"rename")
        co_await _rename(passkey);
    else
        co_await _remove(passkey);
}

QCoro::Task<> PasskeysPage::_rename(PasskeyInfo passkey) {
    QPointer<PasskeysPage> self(this);
    const QString current = passkey.name;
    const std::optional<QString> name = co_await askPasskeyName(this, current);
    // A cancelled dialog and a name of spaces alone both end here without a request.
    if (!self || !name || name->trimmed().isEmpty())
        co_return;
    AppState &state = _state;
    const qint64 id = passkey.id;
    const QString chosen = *name;
    std::function<QCoro::Task<QList<PasskeyInfo>>()> rename = [&state, id, chosen] { return state.renamePasskey(id, chosen); };
    const QString silent;
    co_await _change(rename, silent);
}

// Two steps must both succeed before the request: the identity check, then the question naming the
// passkey. The page is checked after each, because the next step uses it as the dialog's parent.
QCoro::Task<> PasskeysPage::_remove(PasskeyInfo passkey) {
    QPointer<PasskeysPage> self(this);
    AppState &state = _state;
    const QString language = state.locale();
    const bool confirmed = co_await confirmSensitive(this, _access, state.clock(), language);
    if (!self || !confirmed)
        co_return;
    const QString name = passkey.name;
    const bool remove = co_await askPasskeyRemoval(this, name);
    if (!self || !remove)
        co_return;
    const qint64 id = passkey.id;
    std::function<QCoro::Task<QList<PasskeyInfo>>()> removal = [&state, id] { return state.removePasskey(id); };
    const QString removed = text("passkey_removed");
    co_await _change(removal, removed);
}

// The shared end of _rename and _remove. _busy is set before the first render so that the rows are
// rebuilt with disabled menus, and cleared before the last one so that they come back enabled.
QCoro::Task<> PasskeysPage::_change(std::function<QCoro::Task<QList<PasskeyInfo>>()> operation, QString success) {
    QPointer<PasskeysPage> self(this);
    _busy = true;
    render();
    std::optional<QList<PasskeyInfo>> answered = co_await runAction<QList<PasskeyInfo>>(this, operation, success);
    if (!self)
        co_return;
    _busy = false;
    // Without an answer the old list stays, and the render below still has to run to enable the
    // menus again.
    if (answered)
        _passkeys = std::move(*answered);
    render();
}
