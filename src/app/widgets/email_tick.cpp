/*
 * Shows a check icon once the watched field has held a valid address for a short pause. A text
 * change cancels the pending timer, starts fading out a visible tick and, if the new text is
 * valid, starts the timer again. `_shown` is the target state and flips at once, while `_opacity`
 * follows through the animation and is what gets painted.
 */
#include "widgets/email_tick.h"

#include "state/signup_checks.h"
#include "toolkit/icons.h"
#include "toolkit/motion.h"
#include "toolkit/theme.h"
#include "widgets/common.h"

#include <QLineEdit>
#include <QPainter>

using namespace std::chrono_literals;

EmailTick::EmailTick(QLineEdit *controller, Clock &clock, QWidget *parent)
    : QWidget(parent), _clock(clock), _lastText(controller->text()) {
    setFixedSize(24, 24);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (isValidEmail(_lastText)) {
        _shown = true;
        _opacity = 1;
    }
    // Selection and composition changes leave the text alone, so they never reach here.
    connect(controller, &QLineEdit::textChanged, this, &EmailTick::changed);
}

void EmailTick::changed(const QString &text) {
    if (text == _lastText)
        return;
    _lastText = text;
    // Cancelling first means a timer started for earlier text can't show the tick for what is
    // there now.
    _timer.cancel();
    if (_shown)
        setShown(false);
    if (isValidEmail(text))
        _timer = _clock.singleShot(400ms, [this] { setShown(true); });
}

void EmailTick::setShown(bool shown) {
    _shown = shown;
    // Two running fades would both write `_opacity`. The new one starts from the current value, so
    // a reversal halfway doesn't jump.
    if (_fade)
        _fade->stop();
    _fade = toolkit::motion::animate(this, _opacity, shown ? 1.0 : 0.0, 200ms, [this](const QVariant &value) {
        _opacity = value.toReal();
        update();
    });
}

void EmailTick::paintEvent(QPaintEvent *) {
    if (_opacity <= 0)
        return;
    QPainter painter(this);
    painter.setOpacity(_opacity);
    toolkit::paintIcon(painter, QRectF(rect()).adjusted(2, 2, -2, -2), QStringLiteral("check_circle"),
                       e2eeGreen(toolkit::Theme::current()));
}
