#include "seasonal/frame_clock.h"

#include "toolkit/theme.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

namespace seasonal {

FrameClock::FrameClock(QWidget *decoration, Clock &clock)
    : QObject(decoration), _decoration(decoration), _clock(clock), _lifecycle(QGuiApplication::applicationState()) {
    decoration->installEventFilter(this);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &FrameClock::setApplicationState);
    connect(toolkit::ThemeNotifier::instance(), &toolkit::ThemeNotifier::changed, this, &FrameClock::_apply);
    _watchWindow();
    _apply();
}

void FrameClock::setApplicationState(Qt::ApplicationState state) {
    _lifecycle = state;
    _apply();
}

bool FrameClock::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
        _apply();
        break;
    case QEvent::ParentChange:
        if (watched == _decoration) {
            _watchWindow();
            _apply();
        }
        break;
    default:
        break;
    }
    return false;
}

void FrameClock::_watchWindow() {
    QWidget *window = _decoration->window();
    if (window == _window)
        return;
    if (_window && _window != _decoration)
        _window->removeEventFilter(this);
    _window = window;
    if (window != _decoration)
        window->installEventFilter(this);
}

void FrameClock::_apply() {
    const bool allowed = !toolkit::Theme::current().reduceMotion() && _decoration->isVisible();
    const bool foreground = _lifecycle == Qt::ApplicationActive || _lifecycle == Qt::ApplicationInactive;
    const bool run = allowed && foreground && !_decoration->window()->isMinimized();
    if (run && !_timer.active()) {
        _timer = _clock.periodic(period, [this] {
            _time += step;
            Q_EMIT timeChanged(_time);
        });
    } else if (!run && _timer.active()) {
        _timer.cancel();
    }
}

} // namespace seasonal
