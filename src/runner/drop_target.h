#pragma once

#include "engine/messenger.h"

#include <QObject>
#include <QPointer>

class QDropEvent;
class QWidget;

namespace runner {

// Files dragged onto the window go to the application on
// "brastel.quorin/drop". A drag of local files that may be copied sends
// "entered" and is shown as a copy only once the application answered true;
// leaving sends "exited"; a drop sends "exited", then "dropped" with the
// paths when the application had accepted. Each new or ended drag moves the
// generation on, so a late answer to an earlier "entered" changes nothing.
class FileDropTarget : public QObject {
    Q_OBJECT
public:
    FileDropTarget(velmora::engine::Messenger &messenger, QWidget &window);
    ~FileDropTarget() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void dragEntered(QDropEvent &event);
    void dragMoved(QDropEvent &event) const;
    void dropped(QDropEvent &event);
    void sendDragExited();

    QPointer<QWidget> _window;
    velmora::engine::MethodChannel _channel;
    quint32 _generation = 0;
    // "entered" was sent for this drag and "exited" not yet.
    bool _active = false;
    // The application accepted this drag.
    bool _accept = false;
};

} // namespace runner
