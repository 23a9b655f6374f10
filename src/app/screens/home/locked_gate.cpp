/*
 * Shows a lock page and runs the question that opens the locked chats. The first show event queues
 * askOnArrival(), which asks only if the gate is what the user is looking at; the button goes
 * straight to unlock(). Both ways meet in unlock(), where _asking keeps a second question from
 * starting until ask() has ended.
 */
#include "screens/home/locked_gate.h"

#include "api/detached.h"
#include "screens/home/chat_page_bar.h"
#include "screens/home/chat_privacy_actions.h"
#include "screens/home/chat_text.h"
#include "screens/lock/locked_area.h"
#include "state/app_state.h"
#include "state/app_state_logging.h"
#include "toolkit/icons.h"
#include "toolkit/router.h"
#include "toolkit/theme.h"
#include "widgets/buttons.h"
#include "widgets/kit_state.h"
#include "widgets/text_label.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

LockedGate::LockedGate(AppState &state, toolkit::Router *router, const QString &title, std::function<void()> back,
                       QWidget *parent)
    : QWidget(parent), _state(state), _router(router) {
    setObjectName(QStringLiteral("locked-gate"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(chatPageBar(this, title, std::move(back), !back));
    column->addStretch();
    auto *icon = new QLabel(this);
    icon->setPixmap(toolkit::icon(QStringLiteral("lock"), Theme::current().color(ColorRole::primary), 72).pixmap(72, 72));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    for (const auto &[key, style, role] : {std::tuple{"chat_locked_title", TextStyle::titleLarge, ColorRole::onSurface},
                                           std::tuple{"chat_locked_desc", TextStyle::bodyMedium, ColorRole::onSurfaceVariant}}) {
        auto *label = plainTextLabel(trIn(this, QString::fromLatin1(key)), style, role);
        label->setAlignment(Qt::AlignCenter);
        column->addWidget(label);
    }
    column->addSpacing(24);
    auto *button = new KitButton(trIn(this, QStringLiteral("unlock")), KitButton::Style::filled, this);
    button->setObjectName(QStringLiteral("gate-unlock"));
    button->setTrailingIcon(QStringLiteral("lock_open"));
    connect(button, &QAbstractButton::clicked, this, &LockedGate::unlock);
    column->addWidget(button, 0, Qt::AlignHCenter);
    column->addStretch();
}

// Only the first show leads to a question. Coming back to the same gate later, or having dismissed
// the question, leaves it to the button.
void LockedGate::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (_arrived)
        return;
    _arrived = true;
    // After the first frame.
    QTimer::singleShot(0, this, &LockedGate::askOnArrival);
}

void LockedGate::askOnArrival() {
    // A page pushed over the gate, or a path outside the locked area, means
    // the user is not looking at the gate.
    if (!isVisible())
        return;
    // Without a router, or with an empty path, the gate counts as the current page. An arrival
    // turned down here is not tried again, since _arrived is already set.
    if (_router && !_router->currentPath().isEmpty() && !inLockedArea(KitState::current(), _router->currentPath()))
        return;
    unlock();
}

void LockedGate::unlock() {
    if (_asking)
        return;
    // Set before ask() is called, because the task starts at once: if it ended without suspending,
    // setting the flag afterwards would leave it true for good.
    _asking = true;
    runDetached(ask(), lcState(), "locked chats: ");
}

QCoro::Task<> LockedGate::ask() {
    // Once the locks are open, LockedChatsScreen replaces its gate, which may happen before this
    // coroutine resumes, so the member is written only if the gate still exists.
    QPointer<LockedGate> self(this);
    co_await openLockedChats(this, _state);
    if (self)
        _asking = false;
}
