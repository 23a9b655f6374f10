#pragma once

#include <QCoreApplication>
#include <QEvent>

// Delivers what is pending, deferred deletes included, without waiting for anything new. A few rounds, so
// that what one round posts (a queued call, a deleteLater, a layout request) is delivered as well.
inline void flushEvents() {
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
