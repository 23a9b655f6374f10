/*
 * Draws one page from a snapshot of the encryption state and runs the actions its buttons start.
 * Every change of the state calls refresh(), which takes a new Shown through shownNow() and, if it
 * differs from the last one, throws the content away and builds it anew. The click handlers start
 * coroutines that ask their questions first and then pass the service call to _run(), whose busy
 * flag is part of the snapshot and so disables the controls. A dialog or a call can outlast the
 * page, so the coroutines hold a QPointer to it and test that before they touch the page again.
 */
#include "screens/encryption/e2ee_screen.h"

#include "api/detached.h"
#include "crypto/e2ee_service.h"
#include "l10n/l10n.h"
#include "screens/auth/form_parts.h"
#include "screens/encryption/approve_device_dialog.h"
#include "screens/encryption/e2ee_notice.h"
#include "screens/encryption/e2ee_page_parts.h"
#include "screens/encryption/encryption_rules.h"
#include "screens/encryption/pair_code_view.h"
#include "screens/encryption/recovery_key_dialog.h"
#include "screens/encryption/setup_dialogs.h"
#include "screens/encryption/setup_parts.h"
#include "screens/lock/verify_identity.h"
#include "state/app_state.h"
#include "toolkit/icons.h"
#include "toolkit/snack_bar_host.h"
#include "toolkit/theme.h"
#include "widgets/buttons.h"
#include "widgets/common.h"
#include "widgets/flow_layout.h"
#include "widgets/settings_card.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>

using namespace std::chrono_literals;
using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

Q_LOGGING_CATEGORY(lcE2EEScreen, "velmora.screens.encryption.page")

namespace {

// The key becomes the object name, by which the control can be found. An empty icon name leaves
// the button without a leading icon.
KitButton *button(const QString &label, KitButton::Style style, const QString &icon, const QString &key, bool enabled) {
    auto *made = new KitButton(label, style);
    made->setObjectName(key);
    if (!icon.isEmpty())
        made->setLeadingIcon(icon);
    made->setEnabled(enabled);
    return made;
}

QWidget *inset(QWidget *child, int sides = 16) {
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(sides, 0, sides, 0);
    layout->addWidget(child);
    return box;
}

// A card of rows on the high surface colour, lined up with the page's other parts.
QWidget *rowsCard(const QList<QWidget *> &rows) {
    SettingsCard::Options look;
    look.dividers = false;
    look.color = Theme::current().color(ColorRole::surfaceContainerHigh);
    // The card's own kMargin is taken off the 16, so that both together give the same 16 at the
    // sides that inset() gives other parts by default.
    return inset(new SettingsCard(rows, look), 16 - SettingsCard::kMargin);
}

} // namespace

E2EEScreen::E2EEScreen(AppState &state, QWidget *parent)
    : QWidget(parent), _state(state), _locks(state), _layout(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("e2ee-screen"));
    setLocale(QLocale(state.locale()));
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);
    connect(&state, &AppState::changed, this, &E2EEScreen::refresh);
    // The first call always builds: _shown is still empty, and an empty optional equals no
    // snapshot. Without it the page would stay blank until the state next changed.
    refresh();
}

QString E2EEScreen::text(const char *key) const { return l10n::trLang(_state.locale(), QString::fromLatin1(key)); }

// Lets a click handler return at once while the task goes on by itself. The task is moved in, so
// the caller must not use it afterwards.
void E2EEScreen::start(QCoro::Task<> task) { _state.detach(std::move(task), "e2ee page: "); }

// Collects everything the drawing depends on, as values that can be compared. The pair code and
// its two flags are read only while waiting, and the recovery flags only when ready; in other
// states they keep their defaults, so a change in them causes no needless rebuild. Anything new
// that build() draws has to be added to Shown as well, or the page will not follow it.
E2EEScreen::Shown E2EEScreen::shownNow() const {
    const E2EEService &e2ee = _state.e2ee();
    Shown shown;
    shown.language = _state.locale();
    shown.status = e2ee.status();
    shown.busy = _busy;
    shown.invalid = e2ee.unsignedDevices();
    // Needs shown.invalid, so the unsigned devices are read first.
    shown.devices = devicesNeedingAttention(e2ee.devices(), shown.invalid);
    if (shown.status == E2EEStatus::waitingApproval) {
        shown.pairCode = e2ee.pairCode();
        shown.keysReplaced = e2ee.keysReplaced();
        shown.unproven = e2ee.unproven();
    }
    if (shown.status == E2EEStatus::ready) {
        shown.recoveryRejected = e2ee.recoveryRejected();
        shown.recoveryOld = e2ee.recoveryOld();
    }
    return shown;
}

void E2EEScreen::refresh() {
    const Shown shown = shownNow();
    if (_shown == shown)
        return;
    // Stored before the content is built, so that a further call with an unchanged state ends at
    // the comparison above.
    _shown = shown;
    setLocale(QLocale(shown.language));
    if (_content) {
        // The content may hold the button whose click led here: it goes after this event.
        _content->hide();
        // Taking the parent away also takes the old content out of the layout, so the old and the
        // new content never share the page while the deletion waits for the event loop.
        _content->setParent(nullptr);
        _content->deleteLater();
    }
    _content = build(shown);
    _layout->addWidget(_content);
    // On a page that is already visible the new content is shown at once; otherwise it appears
    // together with the page.
    if (isVisible())
        _content->show();
}

// Show events can come more than once, for example when a minimised window is restored, and
// _opened lets only the first start a refresh. The timer has the page as its context, so the call
// is dropped if the page is destroyed before it fires.
void E2EEScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (_opened)
        return;
    _opened = true;
    // Once per opening, after the first frame: what other devices changed meanwhile.
    QTimer::singleShot(0, this, [this] { _state.detach(_state.refreshE2EE(), "e2ee: "); });
}

// Puts the parts together from top to bottom according to the status. With ready and one device to
// attend to, that is the bar, the status, the recovery section, the reset section and the devices;
// with unknown it is the bar and the status, plus devices if there are some. The snapshot is a
// local of refresh() and is gone when a button is clicked, so the click handlers capture the page
// and never the snapshot.
QWidget *E2EEScreen::build(const Shown &shown) {
    auto *page = new QWidget;
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(pageBar(this, text("e2ee_title")));

    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 24);
    layout->setSpacing(12);
    if (shown.busy) {
        QWidget *progress = thinProgressBar();
        progress->setObjectName(QStringLiteral("e2ee-progress"));
        layout->addWidget(progress);
    }
    layout->addWidget(statusHeader(shown));
    const bool idle = !shown.busy;
    if (shown.status == E2EEStatus::notActivated) {
        auto *activate = button(text("e2ee_activate"), KitButton::Style::filled, QStringLiteral("lock"),
                                QStringLiteral("e2ee-activate"), idle);
        connect(activate, &QAbstractButton::clicked, this, [this] { start(_activate()); });
        layout->addWidget(inset(activate));
    }
    if (shown.status == E2EEStatus::waitingApproval) {
        // The notices are made from the state itself. The snapshot's keysReplaced and unproven are
        // not read while drawing; they matter in the comparison, where a change in either makes
        // refresh() build the page, and with it these notices, again.
        for (QWidget *notice : waitingWarnings(_state, shown.language))
            layout->addWidget(notice);
        if (shown.pairCode)
            layout->addWidget(new PairCodeView(*shown.pairCode, QStringLiteral("e2ee_waiting_code"), 180, shown.language));
        auto *recover = button(text("e2ee_use_recovery"), KitButton::Style::outlined, QStringLiteral("vpn_key"),
                               QStringLiteral("e2ee-use-recovery"), idle);
        connect(recover, &QAbstractButton::clicked, this, [this] { start(_recover()); });
        layout->addWidget(inset(recover));
    }
    if (shown.status == E2EEStatus::ready)
        layout->addWidget(recoverySection(shown));
    if (shown.status == E2EEStatus::ready || shown.status == E2EEStatus::waitingApproval)
        layout->addWidget(resetSection(shown));
    if (!shown.devices.isEmpty())
        layout->addWidget(devicesSection(shown));
    layout->addStretch(1);
    // The stretch of 1 gives the scroll area all the height the bar leaves, so the bar stays in
    // place while the column scrolls.
    outer->addWidget(new CentredScroll(column, 640), 1);
    return page;
}

QWidget *E2EEScreen::statusHeader(const Shown &shown) {
    const Theme &theme = Theme::current();
    QString title = text("loading");
    QString subtitle;
    switch (shown.status) {
    // Until the status is known the title stays the loading text and the subtitle stays empty,
    // which leaves its line out below.
    case E2EEStatus::unknown: break;
    case E2EEStatus::notActivated:
        title = text("e2ee_status_off");
        subtitle = text("e2ee_status_off_sub");
        break;
    case E2EEStatus::waitingApproval:
        title = text("e2ee_status_waiting");
        subtitle = text("e2ee_status_waiting_sub");
        break;
    case E2EEStatus::ready:
        title = text("e2ee_status_ready");
        subtitle = text("e2ee_status_ready_sub");
        break;
    }
    const bool ready = shown.status == E2EEStatus::ready;
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("e2ee-status"));
    header->setAccessibleName(title);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(16, 16, 16, 4);
    row->setSpacing(16);
    // Only ready gets the closed lock and the green; the other states, unknown included, share the
    // open lock in the primary colour.
    row->addWidget(new IconDisc(ready ? QStringLiteral("lock") : QStringLiteral("lock_open"), 28, 28,
                                ready ? e2eeGreen(theme) : theme.color(ColorRole::primary)),
                   0, Qt::AlignTop);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(4);
    lines->addWidget(plainTextLabel(title, TextStyle::titleMedium, ColorRole::onSurface));
    if (!subtitle.isEmpty())
        lines->addWidget(plainTextLabel(subtitle, TextStyle::bodyMedium, ColorRole::onSurfaceVariant));
    row->addLayout(lines, 1);
    return header;
}

QWidget *E2EEScreen::recoverySection(const Shown &shown) {
    auto *section = new QWidget;
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(infoSection(this, shown.language, QStringLiteral("e2ee_recovery_enter"),
                                  QStringLiteral("e2ee_recovery_info_title"), QStringLiteral("e2ee_recovery_info")));
    // Borrows the snapshot by reference, which holds because it is called only while this section
    // is being built. The click handler inside it outlives the snapshot and so captures only the
    // page.
    const auto newKeyButton = [this, &shown] {
        auto *made = button(text("e2ee_new_recovery_title"), KitButton::Style::filled, {},
                            QStringLiteral("e2ee-new-recovery"), !shown.busy);
        connect(made, &QAbstractButton::clicked, this, [this] { start(_newRecoveryKey()); });
        return made;
    };
    // Either a notice or the plain row is shown, never both, so both can carry the key
    // "e2ee-new-recovery". When both flags are set the rejected key wins: its title, text and
    // object name are used, and the team's button is added.
    if (shown.recoveryRejected || shown.recoveryOld) {
        // The rejected key's warning also offers the team's help; the two buttons wrap when narrow.
        auto *actions = new QWidget;
        auto *row = new FlowLayout(actions, 8, 8);
        row->addWidget(newKeyButton());
        if (shown.recoveryRejected)
            row->addWidget(contactTeamButton(_state, shown.language));
        auto *notice = shown.recoveryRejected
                           ? new E2EENotice(text("e2ee_recovery_rejected_title"), text("e2ee_recovery_rejected"), true, actions)
                           : new E2EENotice(text("e2ee_recovery_old_title"), text("e2ee_recovery_old"), false, actions);
        notice->setObjectName(shown.recoveryRejected ? QStringLiteral("notice-e2ee_recovery_rejected")
                                                     : QStringLiteral("notice-e2ee_recovery_old"));
        layout->addWidget(notice);
        return section;
    }
    // The values follow the order of CardRowSpec's fields: icon, icon colour, title, subtitle,
    // subtitle colour. The empty braces give an invalid QColor, and the trailing control keeps its
    // null default.
    auto *row = new CardButton({QStringLiteral("vpn_key"), {}, text("e2ee_new_recovery_title"), text("e2ee_new_recovery_sub"), {}});
    row->setObjectName(QStringLiteral("e2ee-new-recovery"));
    row->setEnabled(!shown.busy);
    connect(row, &QAbstractButton::clicked, this, [this] { start(_newRecoveryKey()); });
    layout->addWidget(rowsCard({row}));
    return section;
}

QWidget *E2EEScreen::resetSection(const Shown &shown) {
    auto *section = new QWidget;
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(infoSection(this, shown.language, QStringLiteral("e2ee_reset_section"), QStringLiteral("e2ee_reset"),
                                  QStringLiteral("e2ee_reset_info")));
    const QColor error = Theme::current().color(ColorRole::error);
    auto *row = new CardButton({QStringLiteral("restart_alt"), error, text("e2ee_reset"), text("e2ee_reset_sub"), {}});
    row->setObjectName(QStringLiteral("e2ee-reset"));
    row->setEnabled(!shown.busy);
    // With true, _activate() goes on to _reset(), which asks for a confirmation and the password
    // before it calls the service.
    connect(row, &QAbstractButton::clicked, this, [this] { start(_activate(true)); });
    layout->addWidget(rowsCard({row}));
    return section;
}

QWidget *E2EEScreen::devicesSection(const Shown &shown) {
    const Theme &theme = Theme::current();
    auto *section = new QWidget;
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(sectionTitle(text("e2ee_devices")));
    QList<QWidget *> rows;
    for (const E2EEDevice &device : shown.devices) {
        // An id in the invalid set changes the row's icon, its colours and its subtitle; which
        // control the row gets is decided separately below.
        const bool invalid = shown.invalid.contains(device.id);
        const QString name = device.name.isEmpty() ? device.platform : device.name;
        QWidget *trailing = nullptr;
        // Approval is offered only when this device is itself ready and the other is neither
        // signed nor revoked. The same unsigned device seen while this one still waits gets the
        // close button instead, with the text for declining.
        if (!device.isSigned && !device.revoked && shown.status == E2EEStatus::ready) {
            auto *approve = button(text("e2ee_approve"), KitButton::Style::filled, {},
                                   QStringLiteral("device-approve-%1").arg(device.id), !shown.busy);
            approve->setAccessibleDescription(name);
            // The device is captured by value: the list it comes from is gone after the build,
            // while the button can be clicked much later.
            connect(approve, &QAbstractButton::clicked, this, [this, device] { start(_approve(device)); });
            trailing = approve;
        } else {
            auto *remove = new QToolButton;
            remove->setObjectName(QStringLiteral("device-remove-%1").arg(device.id));
            remove->setAutoRaise(true);
            remove->setIcon(toolkit::icon(QStringLiteral("close"), theme.color(ColorRole::onSurfaceVariant), 20));
            // This test matches the one in _remove(): the devices labelled for removal of access
            // are those for which it asks a confirmation, and a declined one goes without a
            // question.
            const QString tip = text(device.isSigned || device.revoked ? "e2ee_remove_access" : "e2ee_decline");
            remove->setToolTip(tip);
            remove->setAccessibleName(tip);
            remove->setAccessibleDescription(name);
            remove->setEnabled(!shown.busy);
            connect(remove, &QToolButton::clicked, this, [this, device] { start(_remove(device)); });
            trailing = remove;
        }
        auto *row = new CardRow({deviceIcon(device, invalid), invalid ? theme.color(ColorRole::error) : QColor(), name,
                                 text(invalid ? "e2ee_device_unsigned" : "e2ee_device_pending"),
                                 invalid ? theme.color(ColorRole::error) : QColor(), trailing});
        row->setObjectName(QStringLiteral("device-%1").arg(device.id));
        rows.append(row);
    }
    layout->addWidget(rowsCard(rows));
    return section;
}

// Sets busy and redraws before the call, so that the controls are disabled while it runs, and
// undoes both after it whether it succeeded or failed. The page may be destroyed during the wait,
// so the flag is touched only if the pointer still holds; the result is returned either way.
// Callers must likewise test their own pointer afterwards.
QCoro::Task<bool> E2EEScreen::_run(std::function<QCoro::Task<>()> operation) {
    QPointer<E2EEScreen> self(this);
    _busy = true;
    refresh();
    const bool done = co_await runAction(this, std::move(operation));
    if (self) {
        _busy = false;
        refresh();
    }
    co_return done;
}

QCoro::Task<> E2EEScreen::_activate(bool reset) {
    if (reset) {
        co_await _reset();
        co_return;
    }
    QPointer<E2EEScreen> self(this);
    AppState &state = _state;
    // _run() passes on only success or failure, so the new key comes back through this shared
    // string. It stays empty when the call fails before the assignment.
    auto key = std::make_shared<QString>();
    // A coroutine made from a lambda reads its captures from the closure, which must therefore
    // live until the coroutine ends. The closure holds the state and not the page, so the call
    // itself does not depend on the page still being there.
    const std::function<QCoro::Task<>()> work = [&state, key]() -> QCoro::Task<> {
        const std::optional<QString> none;
        *key = co_await state.activateE2EE(false, none, none);
    };
    co_await _run(work);
    // An empty string means that no key was made, and then there is nothing to show. With a key,
    // the dialog opens after busy is cleared.
    if (self && !key->isEmpty())
        co_await showRecoveryKey(this, *key, _state.clock());
}

QCoro::Task<> E2EEScreen::_recover() {
    QPointer<E2EEScreen> self(this);
    const std::optional<QString> typed = co_await askRecoveryKey(this);
    if (!typed || !self)
        co_return;
    AppState &state = _state;
    // A failure is told by the action runner; only a refused key is told here.
    auto recovered = std::make_shared<bool>(true);
    const QString key = *typed;
    const std::function<QCoro::Task<>()> work = [&state, key, recovered]() -> QCoro::Task<> {
        *recovered = co_await state.recoverE2EE(key);
    };
    co_await _run(work);
    // The flag starts as true and changes only when the call returns. A call that fails leaves it
    // true, so the user does not get the message about a wrong key on top of the failure's own.
    if (self && !*recovered) {
        if (auto *host = toolkit::SnackBarHost::of(this))
            host->show({text("e2ee_recovery_wrong"), 4s, {}});
    }
}

// Three steps, each of which can end the flow without a change: the identity check, the password
// for the new key, then the call. The page is tested after each wait, since it can close while a
// dialog is open.
QCoro::Task<> E2EEScreen::_newRecoveryKey() {
    QPointer<E2EEScreen> self(this);
    const bool allowed = co_await confirmSensitive(this, _locks, _state.clock(), _state.locale());
    if (!allowed || !self)
        co_return;
    const std::optional<QString> password = co_await askPasswordForNewKey(this, text("e2ee_new_recovery_desc"));
    if (!password || !self)
        co_return;
    E2EEService &e2ee = _state.e2ee();
    auto key = std::make_shared<QString>();
    const QString typed = *password;
    const std::function<QCoro::Task<>()> work = [&e2ee, typed, key]() -> QCoro::Task<> {
        *key = co_await e2ee.newRecoveryKey(typed);
    };
    co_await _run(work);
    if (self && !key->isEmpty())
        co_await showRecoveryKey(this, *key, _state.clock());
}

// Runs two service calls with a question between them: startReset() takes the password and returns
// a challenge, and activateE2EE() takes the challenge's id with the code the user types. Each call
// has its own busy period, so the page is not busy while the code is asked for. Cancelling at the
// code ends the flow before the activation is called.
QCoro::Task<> E2EEScreen::_reset() {
    QPointer<E2EEScreen> self(this);
    const QString question = text("e2ee_reset_confirm");
    const bool confirmed = co_await confirmDialog(this, question, QString(), true);
    if (!confirmed || !self)
        co_return;
    const QString title = text("e2ee_reset");
    const QString askPassword = text("e2ee_reset_password");
    const std::optional<QString> password = co_await askTextValue(this, title, askPassword, true);
    if (!password || !self)
        co_return;
    E2EEService &e2ee = _state.e2ee();
    auto challenge = std::make_shared<std::pair<QString, QString>>();
    const QString typed = *password;
    const std::function<QCoro::Task<>()> begin = [&e2ee, typed, challenge]() -> QCoro::Task<> {
        *challenge = co_await e2ee.startReset(typed);
    };
    // The result matters here: after a failure the challenge would be a pair of empty strings, and
    // the user would be asked for a code that belongs to nothing.
    const bool started = co_await _run(begin);
    if (!started || !self)
        co_return;
    // The second part of the pair tells how the code reaches the user: "totp" asks for the code of
    // an authenticator app, and any other value uses the text for an e-mailed code.
    const QString askCode = text(challenge->second == u"totp" ? "e2ee_reset_code_totp" : "e2ee_reset_code_email");
    const std::optional<QString> code = co_await askTextValue(this, title, askCode, false);
    if (!code || !self)
        co_return;
    AppState &state = _state;
    auto key = std::make_shared<QString>();
    const QString challengeId = challenge->first;
    const QString typedCode = *code;
    const std::function<QCoro::Task<>()> work = [&state, challengeId, typedCode, key]() -> QCoro::Task<> {
        const std::optional<QString> id = challengeId;
        const std::optional<QString> resetCode = typedCode;
        *key = co_await state.activateE2EE(true, id, resetCode);
    };
    co_await _run(work);
    if (self && !key->isEmpty())
        co_await showRecoveryKey(this, *key, _state.clock());
}

// Takes the device by value, so the coroutine keeps its own copy while the confirmation is open
// and the row that started it may be rebuilt.
QCoro::Task<> E2EEScreen::_remove(E2EEDevice device) {
    QPointer<E2EEScreen> self(this);
    // Declining a device that waits needs no confirmation; removing an approved one does.
    if (device.isSigned || device.revoked) {
        const QString name = device.name.isEmpty() ? device.platform : device.name;
        const QString question =
            l10n::trLang(_state.locale(), QStringLiteral("e2ee_remove_confirm"), {{QStringLiteral("name"), name}});
        const bool confirmed = co_await confirmDialog(this, question, QString(), true);
        if (!confirmed || !self)
            co_return;
    }
    AppState &state = _state;
    const std::function<QCoro::Task<>()> work = [&state, device]() { return state.revokeDevice(device); };
    co_await _run(work);
}

QCoro::Task<> E2EEScreen::_approve(E2EEDevice device) {
    AppState &state = _state;
    QWidget *screen = this;
    // Here the whole dialog is the operation, so the page stays busy from its opening to its end,
    // unlike the other actions, which ask first and are busy only during the call.
    const std::function<QCoro::Task<>()> work = [&state, screen, device]() {
        return approveDeviceDialog(screen, state, device);
    };
    co_await _run(work);
}

QCoro::Task<> openE2EEScreen(QWidget *context, AppState &state) {
    QWidget *page = new E2EEScreen(state);
    co_await showPage(context, page);
}
