/*
 * Draws the time since a start moment into a label; each showing refreshes the text at once and
 * starts a one-second timer unless one is active, and hiding cancels it.
 */
#include "calls/ui/elapsed_clock.h"

#include "calls/ui/call_view_rules.h"

ElapsedClock::ElapsedClock(Clock &clock, QDateTime start, QWidget *parent)
    : QLabel(parent), _clock(clock), _start(std::move(start)) {
    setTextFormat(Qt::PlainText);
    refresh();
}

void ElapsedClock::showEvent(QShowEvent *event) {
    QLabel::showEvent(event);
    refresh();
    if (!_tick.active())
        _tick = _clock.periodic(std::chrono::seconds(1), [this] { refresh(); });
}

void ElapsedClock::hideEvent(QHideEvent *event) {
    _tick.cancel();
    QLabel::hideEvent(event);
}

void ElapsedClock::refresh() {
    setText(formatElapsed(std::chrono::seconds(_start.secsTo(_clock.now()))));
}
