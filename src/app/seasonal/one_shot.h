#pragma once

#include <QObject>

#include <functional>

class QVariantAnimation;
class QWidget;

namespace seasonal {

// The timeline of a one-shot decoration (the sleigh, the fireworks): a value
// from 0 to 1 over its duration, driven by the display's frames, repainting
// its view on every change. It starts once, when its view is first shown, and
// calls `done` when it completes; with reduced motion it never starts and
// calls `done` after the current frame instead (each time it is asked to
// start, so the owner treats a repeated call as done already).
class OneShot : public QObject {
    Q_OBJECT
public:
    OneShot(QWidget *view, int durationMs, std::function<void()> done);

    double value() const;
    // Starts the timeline unless it has run, by the rules above.
    void begin();

private:
    std::function<void()> _done;
    QVariantAnimation *_timeline;
};

} // namespace seasonal
