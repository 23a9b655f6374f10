#pragma once

#include "engine_export.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QEvent;

namespace velmora::engine {

// The engine's view: the application puts its root widget here and the host
// embeds the view in its top-level window. It reports drawn frames, and the
// top-level window hands its events to it before handling them itself.
class VELMORA_ENGINE_EXPORT ViewHost : public QWidget {
    Q_OBJECT
public:
    using EventFilter = std::function<bool(QEvent &)>;

    explicit ViewHost(QWidget *parent = nullptr);
    ~ViewHost() override;

    // Shows `root` filling the view; the view owns it and deletes the previous root.
    void setRoot(QWidget *root);
    QWidget *root() const { return _root; }

    // Runs `callback` once, on the event loop, after the next frame was drawn.
    void runOnNextFrame(std::function<void()> callback);
    // Draws a frame soon, also while the window is hidden (then off screen),
    // so that the first frame exists before the window appears.
    void scheduleFrame();

    // The top-level window that holds the view, or none before it is embedded.
    QWidget *topLevelWindow() const;
    // Filters see the top-level window's events first; one that answers true
    // handles the event and ends its handling.
    void addTopLevelEventFilter(QObject *owner, EventFilter filter);
    bool handleTopLevelEvent(QEvent &event);

Q_SIGNALS:
    void frameDrawn();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void frameFinished();

    QPointer<QWidget> _root;
    std::vector<std::function<void()>> _nextFrame;
    struct Filter {
        QPointer<QObject> owner;
        EventFilter filter;
    };
    std::vector<Filter> _filters;
    bool _framePending = false;
};

} // namespace velmora::engine
