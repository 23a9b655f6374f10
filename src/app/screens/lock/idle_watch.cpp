/*
 * Counts the time since the last input while the locked chats are open and calls the given idle
 * action at the limit. An event filter on the whole application feeds activity(), which restarts
 * the count; stateChanged() starts or drops it when the locks change.
 */
#include "screens/lock/idle_watch.h"

#include "screens/lock/lock_access.h"

#include <QApplication>
#include <QMouseEvent>
#include <QVBoxLayout>

LockedChatsIdleWatch::LockedChatsIdleWatch(LockAccess &access, Clock &clock, std::function<void()> idleAction,
                                           QWidget *child, QWidget *parent)
    : QWidget(parent), _access(access), _clock(clock), _idleAction(std::move(idleAction)) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationHidden && _access.locksOpen()) {
            _timer = {};
            _access.closeLocks();
        }
    });
    stateChanged();
}

LockedChatsIdleWatch::~LockedChatsIdleWatch() { qApp->removeEventFilter(this); }

void LockedChatsIdleWatch::stateChanged() {
    if (!_access.locksOpen())
        _timer = {};
    else if (!_timer.active())
        activity();
}

void LockedChatsIdleWatch::activity() {
    if (!_access.locksOpen())
        return;
    // The new timer replaces the old one: presses at 0:00 and 1:50 lead to idle() at 3:50.
    _timer = _clock.singleShot(idleLimit, [this] { idle(); });
}

void LockedChatsIdleWatch::idle() {
    _timer = {};
    if (!_access.locksOpen())
        return;
    // During a call a full new count begins, so the locks stay open for up to two minutes after it
    // ends.
    if (_access.callInProgress())
        activity();
    else
        _idleAction();
}

bool LockedChatsIdleWatch::eventFilter(QObject *watched, QEvent *event) {
    // An event passed on to the parents comes by again: it only restarts the
    // same count once more.
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
    case QEvent::NativeGesture:
        activity();
        break;
    case QEvent::MouseMove:
        // Moving the pointer without a button held does not count as activity.
        if (static_cast<QMouseEvent *>(event)->buttons() != Qt::NoButton)
            activity();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
