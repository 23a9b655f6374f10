/*
 * Watches a window's drag events through an event filter and relays them to the application. The
 * answer to "entered" comes later than the event that caused it, so it is kept in a flag that the
 * following moves and the drop consult. Every way out of a drag that was announced passes through
 * sendDragExited, which also makes answers still under way worthless.
 */
#include "drop_target.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace runner {

using namespace velmora::engine;

namespace {

// The local files and folders of a drag, in its order.
QStringList localPaths(const QMimeData *data) {
    QStringList paths;
    if (!data)
        return paths;
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    return paths;
}

} // namespace

FileDropTarget::FileDropTarget(Messenger &messenger, QWidget &window)
    : _window(&window), _channel(messenger, Side::host, QStringLiteral("brastel.quorin/drop")) {
    window.setAcceptDrops(true);
    window.installEventFilter(this);
}

FileDropTarget::~FileDropTarget() {
    // The window may be destroyed first; the guarded pointer is null then and there is nothing to
    // undo.
    if (_window) {
        _window->removeEventFilter(this);
        _window->setAcceptDrops(false);
    }
}

bool FileDropTarget::eventFilter(QObject *watched, QEvent *event) {
    // Returning true, as the drag cases below do, keeps the event from the window's own handlers.
    if (watched != _window)
        return false;
    switch (event->type()) {
    case QEvent::DragEnter:
        dragEntered(static_cast<QDropEvent &>(*event));
        return true;
    case QEvent::DragMove:
        dragMoved(static_cast<QDropEvent &>(*event));
        return true;
    case QEvent::DragLeave:
        sendDragExited();
        return true;
    case QEvent::Drop:
        dropped(static_cast<QDropEvent &>(*event));
        return true;
    default:
        return false;
    }
}

void FileDropTarget::dragEntered(QDropEvent &event) {
    // Cleared first, so that the consent given to an earlier drag cannot carry over to this one.
    _accept = false;
    const bool offersFiles = !localPaths(event.mimeData()).isEmpty();
    if (!offersFiles || !(event.possibleActions() & Qt::CopyAction)) {
        _active = false;
        event.ignore();
        return;
    }
    _active = true;
    // The reply carries the number of its drag. If entering makes it 1 and leaving makes it 2, a
    // "true" that arrives afterwards still holds 1 and is ignored.
    const quint32 generation = ++_generation;
    _channel.invoke(QStringLiteral("entered"), {},
                    [target = QPointer<FileDropTarget>(this), generation](const MethodResponse &response) {
                        if (!target || target->_generation != generation ||
                            response.kind() != MethodResponse::Kind::success)
                            return;
                        const bool *accepted = response.value().as<bool>();
                        target->_accept = accepted && *accepted;
                    });
    // Taken, so that the moves keep coming, but refused until the application said yes.
    event.setDropAction(Qt::IgnoreAction);
    event.accept();
}

void FileDropTarget::dragMoved(QDropEvent &event) const {
    if (_accept) {
        event.setDropAction(Qt::CopyAction);
        event.accept();
    } else {
        event.setDropAction(Qt::IgnoreAction);
        event.ignore();
    }
}

void FileDropTarget::sendDragExited() {
    if (_active)
        _channel.invoke(QStringLiteral("exited"), {}, nullptr);
    _active = false;
    _accept = false;
    ++_generation;
}

void FileDropTarget::dropped(QDropEvent &event) {
    // Refused by default, so that each early return below leaves the drop refused; only the end of
    // the method turns it into a copy.
    event.setDropAction(Qt::IgnoreAction);
    event.ignore();
    // Saved before sendDragExited, which clears the flag.
    const bool accepted = _accept;
    sendDragExited();
    if (!accepted)
        return;
    const QStringList paths = localPaths(event.mimeData());
    if (paths.isEmpty())
        return;
    ValueList list;
    for (const auto &path : paths)
        list.emplace_back(path);
    _channel.invoke(QStringLiteral("dropped"), std::move(list), nullptr);
    event.setDropAction(Qt::CopyAction);
    event.accept();
}

} // namespace runner
