#pragma once

#include <QEasingCurve>
#include <QVariant>

#include <chrono>
#include <functional>

class QObject;
class QVariantAnimation;

namespace toolkit::motion {

// Whether animations are reduced: the current theme's flag.
bool reduced();

// Runs `apply` over the values from `from` to `to` for `duration`. With
// reduced motion or a zero duration it applies `to` at once and returns none
// (a zero-length animation would report its end without ever giving its end value).
// The animation belongs to `owner` and stops with it.
QVariantAnimation *animate(QObject *owner, const QVariant &from, const QVariant &to, std::chrono::milliseconds duration,
                           std::function<void(const QVariant &)> apply,
                           QEasingCurve curve = QEasingCurve::Linear);

} // namespace toolkit::motion
