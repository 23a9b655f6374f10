/*
 * Runs a callback over interpolated values, or calls it once with the end value when motion is
 * reduced or the duration is not positive.
 */
#include "motion.h"

#include "theme.h"

#include <QVariantAnimation>

namespace toolkit::motion {

bool reduced() { return Theme::current().reduceMotion(); }

QVariantAnimation *animate(QObject *owner, const QVariant &from, const QVariant &to, std::chrono::milliseconds duration,
                           std::function<void(const QVariant &)> apply, QEasingCurve curve) {
    if (reduced() || duration.count() <= 0) {
        apply(to);
        return nullptr;
    }
    auto *animation = new QVariantAnimation(owner);
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setDuration(static_cast<int>(duration.count()));
    animation->setEasingCurve(curve);
    QObject::connect(animation, &QVariantAnimation::valueChanged, owner, std::move(apply));
    // The animation deletes itself when it ends, so a caller that keeps the returned pointer
    // longer must guard it.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return animation;
}

} // namespace toolkit::motion
