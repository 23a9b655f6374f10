#pragma once

#include "platform/outgoing_file.h"

#include <QCoroTask>
#include <QList>

#include <functional>

namespace velmora::engine {
class Messenger;
struct MethodCall;
class Value;
} // namespace velmora::engine

// A view that takes files dropped on the window (the conversation screen).
class FileDropTarget {
public:
    virtual ~FileDropTarget() = default;
    // Asked afresh at every decision, never cached.
    virtual bool acceptsFiles() const = 0;
    // A drag this view would take is over the window (true) or no longer is.
    virtual void onFilesHover(bool hovering) = 0;
    // The dropped regular files in drop order, and whether a folder was among them.
    virtual void onFilesDropped(QList<OutgoingFile> files, bool hadFolder) = 0;
};

// The application's side of "brastel.quorin/drop": the runner reports each
// drag over the window, this picks the view that takes it (the most recently
// registered one that accepts), tells it about the hover and hands it the
// dropped files.
class FileDrop {
public:
    static inline const QString channel = QStringLiteral("brastel.quorin/drop");

    // Serves the channel of that messenger; showWindow brings the window up
    // before dropped files are handed over.
    FileDrop(velmora::engine::Messenger *messenger, std::function<void()> showWindow);
    // The process's instance, over the attached host messenger and the desktop window.
    static FileDrop &instance();

    // Installs the channel handler when the list was empty, then appends.
    void add(FileDropTarget *target);
    // Removes the first occurrence; a hovered target loses the mark silently.
    void remove(FileDropTarget *target);

    // The channel handler's work for one call; the answer value.
    QCoro::Task<velmora::engine::Value> _onCall(velmora::engine::MethodCall call);

private:
    FileDropTarget *_taker() const;
    void _hover(FileDropTarget *target);
    QCoro::Task<> _dropped(QStringList paths);
    void _installHandler();

    velmora::engine::Messenger *_messenger;
    std::function<void()> _showWindow;
    QList<FileDropTarget *> _targets;
    FileDropTarget *_hovered = nullptr;
};

// The path strings of a channel argument: null reads as an empty list; any
// other shape, or an item that is not a string, raises std::invalid_argument.
QStringList pathList(const velmora::engine::Value *value);
