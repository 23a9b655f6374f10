/*
 * Advances the time of decorations from one shared periodic timer per Clock. A FrameClock listens
 * to its widget, the widget's window, the theme and the application state; a relevant change ends
 * in _apply(), which decides whether to run and joins or leaves the shared timer. On a timer tick
 * the running clocks advance and emit their time. The shared table has no locking, so all of this
 * belongs to one thread.
 */
#include "seasonal/frame_clock.h"

#include "toolkit/theme.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

#include <algorithm>
#include <map>
#include <vector>

namespace seasonal {

namespace {

// The one timer of the frame clocks running on a Clock: it runs while any
// of them does.
class FrameTicks {
public:
    static void join(Clock &clock, FrameClock *frames, std::function<void()> tick) {
        auto &ticks = all()[&clock];
        if (!ticks)
            ticks = std::make_unique<FrameTicks>();
        ticks->_members.emplace_back(frames, std::move(tick));
        // The callback captures the clock, not this entry, because the entry can be erased while
        // its own timer callback is running.
        if (!ticks->_timer.active())
            ticks->_timer = clock.periodic(FrameClock::period, [&clock] { tickAll(clock); });
    }

    static void leave(Clock &clock, FrameClock *frames) {
        const auto found = all().find(&clock);
        if (found == all().end())
            return;
        auto &members = found->second->_members;
        std::erase_if(members, [frames](const Member &member) { return member.first == frames; });
        if (members.empty())
            all().erase(found);
    }

private:
    using Member = std::pair<FrameClock *, std::function<void()>>;

    static std::map<Clock *, std::unique_ptr<FrameTicks>> &all() {
        static std::map<Clock *, std::unique_ptr<FrameTicks>> ticks;
        return ticks;
    }

    // A tick may stop or start frame clocks: each one still running is told once.
    static void tickAll(Clock &clock) {
        const auto found = all().find(&clock);
        if (found == all().end())
            return;
        // Iterates over a copy because a tick can change the list or erase the whole entry. The
        // check before each call skips a clock that has left, perhaps by being destroyed, and a
        // clock that joins during this pass waits for the next tick.
        const std::vector<Member> members = found->second->_members;
        for (const Member &member : members) {
            const auto now = all().find(&clock);
            if (now == all().end())
                return;
            const auto &current = now->second->_members;
            if (std::any_of(current.begin(), current.end(),
                            [&member](const Member &other) { return other.first == member.first; }))
                member.second();
        }
    }

    std::vector<Member> _members;
    TimerHandle _timer;
};

} // namespace

FrameClock::FrameClock(QWidget *decoration, Clock &clock)
    : QObject(decoration), _decoration(decoration), _clock(clock), _lifecycle(QGuiApplication::applicationState()) {
    decoration->installEventFilter(this);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &FrameClock::setApplicationState);
    connect(toolkit::ThemeNotifier::instance(), &toolkit::ThemeNotifier::changed, this, &FrameClock::_apply);
    _watchWindow();
    _apply();
}

FrameClock::~FrameClock() {
    // When the decoration is destroyed, this runs as its child objects are deleted, after its
    // QWidget part is gone, so _decoration must not be used here.
    if (_running)
        FrameTicks::leave(_clock, this);
}

void FrameClock::_tick() {
    _time += step;
    Q_EMIT timeChanged(_time);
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
    // A decoration that is its own window keeps the filter from the constructor; removing it here
    // would cut off its show and hide events.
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
    // Joining twice would advance this clock twice per period, so nothing happens unless the
    // answer changed.
    if (run == _running)
        return;
    _running = run;
    if (run)
        FrameTicks::join(_clock, this, [this] { _tick(); });
    else
        FrameTicks::leave(_clock, this);
}

} // namespace seasonal
