/*
 * Turns the host's drag events into calls on the registered views. The channel handler starts a
 * coroutine for each call, _onCall acts on the method name, and a drop goes on to _dropped once
 * the hover is cleared. Targets are plain pointers, so a view must remove itself before it is
 * destroyed.
 */
#include "platform/file_drop.h"

#include "platform/desktop_service.h"
#include "platform/host_channels.h"

#include "engine/messenger.h"

#include <stdexcept>

using velmora::engine::MethodCall;
using velmora::engine::Reply;
using velmora::engine::Side;
using velmora::engine::Value;
using velmora::engine::ValueList;

FileDrop::FileDrop(velmora::engine::Messenger *messenger, std::function<void()> showWindow)
    : _messenger(messenger), _showWindow(std::move(showWindow)) {}

FileDrop &FileDrop::instance() {
    static FileDrop drop(HostChannels::messenger(), [] { DesktopService::instance().showWindow(); });
    return drop;
}

void FileDrop::add(FileDropTarget *target) {
    // Tested before the append, so the first target installs the handler. Removing the last one
    // leaves the handler in place, where it answers "entered" with false.
    if (_targets.isEmpty())
        _installHandler();
    _targets.append(target);
}

void FileDrop::remove(FileDropTarget *target) {
    _targets.removeOne(target);
    // Otherwise the next _hover would call a view that may be gone.
    if (_hovered == target)
        _hovered = nullptr;
}

void FileDrop::_installHandler() {
    if (!_messenger)
        return;
    _messenger->setHandler(Side::app, channel, [this](const MethodCall &call, Reply reply) {
        // Everything is passed as a parameter because a coroutine keeps its parameters in its
        // frame, while captures would die with this temporary lambda at the first suspension.
        [](FileDrop *drop, MethodCall call, Reply reply) -> QCoro::Task<> {
            try {
                reply.success(co_await drop->_onCall(std::move(call)));
            } catch (const std::exception &error) {
                reply.error(QStringLiteral("error"), QString::fromUtf8(error.what()));
            }
        }(this, call, std::move(reply));
    });
}

FileDropTarget *FileDrop::_taker() const {
    // Walks backwards, so the latest registered view that accepts wins.
    for (auto it = _targets.crbegin(); it != _targets.crend(); ++it)
        if ((*it)->acceptsFiles())
            return *it;
    return nullptr;
}

void FileDrop::_hover(FileDropTarget *target) {
    if (target == _hovered)
        return;
    // The mark changes before the callbacks run, so a callback that leads back here finds the new
    // state.
    FileDropTarget *previous = std::exchange(_hovered, target);
    if (previous)
        previous->onFilesHover(false);
    if (target)
        target->onFilesHover(true);
}

QCoro::Task<Value> FileDrop::_onCall(MethodCall call) {
    if (call.method == QLatin1String("entered")) {
        _hover(_taker());
        co_return Value(_hovered != nullptr);
    }
    if (call.method == QLatin1String("exited")) {
        _hover(nullptr);
    } else if (call.method == QLatin1String("dropped")) {
        // Cleared before the paths are read: a malformed list raises an error, which becomes the
        // error reply, and the hover has still ended.
        _hover(nullptr);
        const QStringList paths = pathList(&call.arguments);
        co_await _dropped(paths);
    }
    co_return Value();
}

QCoro::Task<> FileDrop::_dropped(QStringList paths) {
    LocalFiles dropped = localFiles(paths);
    // A drop of folders only has no files but still goes on, so the view learns of it through
    // hadFolder.
    if (dropped.files.isEmpty() && !dropped.hadFolder)
        co_return;
    // The view that took the hover may have changed its mind since.
    FileDropTarget *target = _taker();
    if (!target)
        co_return;
    if (_showWindow)
        _showWindow();
    target->onFilesDropped(std::move(dropped.files), dropped.hadFolder);
}

QStringList pathList(const Value *value) {
    QStringList paths;
    if (!value || value->isNull())
        return paths;
    const ValueList *items = value->as<ValueList>();
    if (!items)
        throw std::invalid_argument("the paths are not a list");
    for (const Value &item : *items) {
        const QString *path = item.as<QString>();
        if (!path)
            throw std::invalid_argument("a path is not a string");
        paths.append(*path);
    }
    return paths;
}
