/*
 * Hosts one root widget and tells when a frame has been painted. Each paint with a root queues
 * frameFinished(), which emits the signal and then runs the callbacks waiting in _nextFrame.
 * Without a root no frame is reported and the callbacks keep waiting.
 */
#include "view_host.h"

#include <QPaintEvent>
#include <QVBoxLayout>

namespace velmora::engine {

ViewHost::ViewHost(QWidget *parent) : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setFocusPolicy(Qt::StrongFocus);
}

ViewHost::~ViewHost() = default;

void ViewHost::setRoot(QWidget *root) {
    if (root == _root)
        return;
    // A root already deleted elsewhere reads as null here, so it is not deleted twice.
    delete _root.data();
    _root = root;
    if (root) {
        layout()->addWidget(root);
        setFocusProxy(root);
    }
    scheduleFrame();
}

void ViewHost::runOnNextFrame(std::function<void()> callback) { _nextFrame.push_back(std::move(callback)); }

void ViewHost::scheduleFrame() {
    if (isVisible()) {
        update();
        return;
    }
    // Several requests while hidden share one grab().
    if (_framePending)
        return;
    _framePending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            _framePending = false;
            // Checked again, since the view may have been shown or lost its root after the call
            // was queued.
            if (_root && !isVisible())
                grab();
        },
        Qt::QueuedConnection);
}

QWidget *ViewHost::topLevelWindow() const { return parentWidget() ? window() : nullptr; }

void ViewHost::addTopLevelEventFilter(QObject *owner, EventFilter filter) {
    _filters.push_back({owner, std::move(filter)});
}

bool ViewHost::handleTopLevelEvent(QEvent &event) {
    std::erase_if(_filters, [](const Filter &entry) { return !entry.owner; });
    // A copy: a filter may add another while it runs.
    const auto filters = _filters;
    for (const auto &entry : filters) {
        // The owner is tested again because an earlier filter in this pass may have deleted it.
        if (entry.owner && entry.filter(event))
            return true;
    }
    return false;
}

void ViewHost::paintEvent(QPaintEvent *event) {
    QWidget::paintEvent(event);
    if (!_root)
        return;
    // After the whole frame, children included, has been drawn.
    QMetaObject::invokeMethod(this, &ViewHost::frameFinished, Qt::QueuedConnection);
}

void ViewHost::frameFinished() {
    // Taken out first, so a callback registered from within a callback waits for the following
    // frame.
    auto callbacks = std::exchange(_nextFrame, {});
    Q_EMIT frameDrawn();
    for (auto &callback : callbacks)
        callback();
}

} // namespace velmora::engine
