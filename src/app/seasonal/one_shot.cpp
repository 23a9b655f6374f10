/*
 * Runs a widget's single 0 to 1 timeline and reports its end through a callback, which must not be
 * empty.
 */
#include "seasonal/one_shot.h"

#include "toolkit/theme.h"

#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

namespace seasonal {

OneShot::OneShot(QWidget *view, int durationMs, std::function<void()> done)
    : QObject(view), _done(std::move(done)), _timeline(new QVariantAnimation(this)) {
    _timeline->setStartValue(0.0);
    _timeline->setEndValue(1.0);
    _timeline->setDuration(durationMs);
    connect(_timeline, &QVariantAnimation::valueChanged, view, qOverload<>(&QWidget::update));
    connect(_timeline, &QVariantAnimation::finished, this, [this] { _done(); });
    connect(toolkit::ThemeNotifier::instance(), &toolkit::ThemeNotifier::changed, this, &OneShot::begin);
}

double OneShot::value() const { return _timeline->currentValue().toDouble(); }

void OneShot::begin() {
    if (toolkit::Theme::current().reduceMotion()) {
        // Posted through the event loop so the owner is not called back from inside its own show
        // event, and dropped if this object is destroyed first.
        QTimer::singleShot(0, this, [this] { _done(); });
        return;
    }
    // A finished timeline keeps its end time, so a later show does not restart it.
    if (_timeline->state() != QAbstractAnimation::Running && _timeline->currentTime() == 0)
        _timeline->start();
}

} // namespace seasonal
