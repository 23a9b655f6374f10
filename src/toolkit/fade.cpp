/*
 * Fades a widget through an opacity effect driven by motion::animate, keeping the direction last
 * asked for in a dynamic property on the widget. The running animation is a named direct child, so
 * a later call can find it and take over from its current opacity.
 */
#include "fade.h"

#include "motion.h"

#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

namespace toolkit::motion {

namespace {

const char *const fadeTarget = "velmora-fade-target";
const char *const fadeName = "velmora-fade";

} // namespace

void fadeVisible(QWidget *widget, bool visible, std::chrono::milliseconds duration) {
    const QVariant target = widget->property(fadeTarget);
    // While fading out the widget is not hidden yet, so the stored target decides; isHidden()
    // serves only before the first fade.
    if (target.isValid() ? target.toBool() == visible : widget->isHidden() != visible)
        return;
    widget->setProperty(fadeTarget, visible);

    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect());
    qreal from = widget->isHidden() ? 0 : 1;
    if (auto *running = widget->findChild<QVariantAnimation *>(fadeName, Qt::FindDirectChildrenOnly)) {
        from = effect ? effect->opacity() : from;
        // Deleting it does not emit finished, so the old fade's settle step cannot hide a widget
        // that is now fading in.
        delete running;
    }
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->setEnabled(true);
    // Set before show(), so that the first paint does not flash at full opacity.
    effect->setOpacity(from);
    if (visible)
        widget->show();

    const auto settle = [widget = QPointer<QWidget>(widget), effect = QPointer<QGraphicsOpacityEffect>(effect), visible] {
        if (!widget || !effect)
            return;
        // Drawn without the effect once it stands: it costs a picture of the widget at every paint.
        effect->setEnabled(false);
        if (!visible)
            widget->hide();
    };
    QVariantAnimation *animation = animate(widget, from, visible ? 1.0 : 0.0, duration,
                                           [effect](const QVariant &value) { effect->setOpacity(value.toReal()); });
    if (!animation) {
        settle();
        return;
    }
    animation->setObjectName(fadeName);
    QObject::connect(animation, &QVariantAnimation::finished, widget, settle);
}

} // namespace toolkit::motion
