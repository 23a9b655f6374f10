/*
 * Shows a floating action bar for the bubble under the pointer. Entering a bubble stores its key,
 * place and builder and starts the timer that ends in show(); leaving the bubble or the bar starts
 * the one that ends in close(), and entering the bar cancels it.
 */
#include "widgets/hover_actions.h"

#include <QEvent>

HoverActions::HoverActions(Clock &clock, QWidget *anchor) : QObject(anchor), _clock(clock), _anchor(anchor) {}

HoverActions::~HoverActions() {
    _timer.cancel();
    // The bar is a child of the window, not of this object, so it has to be deleted here.
    delete _bar.data();
}

QRect HoverActions::placeBar(const QSize &bar, const QRect &bubble, bool mine) {
    const int left = mine ? bubble.right() + 1 - bar.width() : bubble.left();
    // A bubble at top 100 and a bar 32 high give 100 + 8 - 32 = 76.
    const int top = bubble.top() + overlap - bar.height();
    return QRect(QPoint(left, top), bar);
}

void HoverActions::enter(const QString &key, const QRect &bubble, bool mine, BarBuilder builder) {
    _timer.cancel();
    // Coming back to the same bubble keeps its bar; another bubble closes it and waits the full
    // delay again.
    if (_bar && _shownKey != key)
        close();
    _key = key;
    _bubble = bubble;
    _mine = mine;
    _builder = std::move(builder);
    if (!_bar)
        _timer = _clock.singleShot(appearDelay, [this] { show(); });
}

void HoverActions::leave() {
    _timer.cancel();
    _timer = _clock.singleShot(disappearDelay, [this] { close(); });
}

void HoverActions::follow(const QString &key, const std::optional<QRect> &bubble) {
    if (key != _key)
        return;
    if (!bubble) {
        close();
        return;
    }
    _bubble = *bubble;
    place();
}

void HoverActions::close() {
    _timer.cancel();
    if (_bar) {
        _bar->hide();
        // Deferred, because the bar's own controls may be what called close().
        _bar->deleteLater();
    }
    _bar = nullptr;
    _shownKey.clear();
}

void HoverActions::show() {
    if (!_anchor || !_builder || _bar)
        return;
    QWidget *bar = _builder([self = QPointer<HoverActions>(this)] {
        if (self)
            self->close();
    });
    if (!bar)
        return;
    bar->setParent(_anchor->window());
    bar->installEventFilter(this);
    _bar = bar;
    _shownKey = _key;
    bar->adjustSize();
    place();
    bar->show();
    bar->raise();
}

void HoverActions::place() {
    if (!_bar || !_anchor)
        return;
    const QRect bubble(_anchor->mapTo(_anchor->window(), _bubble.topLeft()), _bubble.size());
    _bar->setGeometry(placeBar(_bar->size(), bubble, _mine));
}

bool HoverActions::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _bar) {
        if (event->type() == QEvent::Enter)
            _timer.cancel();
        else if (event->type() == QEvent::Leave)
            leave();
    }
    return QObject::eventFilter(watched, event);
}
