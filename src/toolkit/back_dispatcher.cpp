/*
 * Collects the back requests of a window and offers them to registered handlers. A BackFilter,
 * child of the window, holds the dispatcher and watches the window's events; it swallows an event
 * only if a handler took it, and otherwise lets it go on. add returns a Registration whose life is
 * that of the handler. It refers to the dispatcher weakly, so either may be destroyed first.
 */
#include "back_dispatcher.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QObject>
#include <QWidget>

#include <algorithm>

namespace toolkit {
namespace {

// Owns a window's dispatcher and turns the window's back keys into requests.
class BackFilter : public QObject {
public:
    explicit BackFilter(QWidget *window) : QObject(window) {
        setObjectName(QStringLiteral("back-dispatcher"));
        window->installEventFilter(this);
    }
    BackDispatcher dispatcher;

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            const bool back = key->key() == Qt::Key_Back || key->key() == Qt::Key_Escape ||
                              (key->key() == Qt::Key_Left && key->modifiers() == Qt::AltModifier);
            return back && dispatcher.dispatch();
        }
        if (event->type() == QEvent::MouseButtonRelease)
            return static_cast<QMouseEvent *>(event)->button() == Qt::BackButton && dispatcher.dispatch();
        return false;
    }
};

} // namespace

BackDispatcher::Registration::~Registration() { reset(); }

BackDispatcher::Registration &BackDispatcher::Registration::operator=(Registration &&other) noexcept {
    // The handler held so far must be removed before its id is overwritten, or it would stay in
    // the dispatcher with nothing left to remove it.
    if (this != &other) {
        reset();
        _dispatcher = std::move(other._dispatcher);
        _id = other._id;
        other._dispatcher.reset();
    }
    return *this;
}

void BackDispatcher::Registration::reset() {
    // Locking fails once the dispatcher is gone, and its entries went with it. Clearing the
    // pointer makes a second reset harmless.
    if (auto dispatcher = _dispatcher.lock())
        (*dispatcher)->remove(_id);
    _dispatcher.reset();
}

BackDispatcher::BackDispatcher() : _self(std::make_shared<BackDispatcher *>(this)) {}
BackDispatcher::~BackDispatcher() = default;

BackDispatcher &BackDispatcher::of(QWidget *widget) {
    QWidget *window = widget->window();
    // Found by name: without its own meta-object, findChild<BackFilter *> would take any child.
    auto *filter = dynamic_cast<BackFilter *>(
        window->findChild<QObject *>(QStringLiteral("back-dispatcher"), Qt::FindDirectChildrenOnly));
    if (!filter)
        filter = new BackFilter(window);
    return filter->dispatcher;
}

BackDispatcher::Registration BackDispatcher::add(Handler handler, int priority) {
    const int id = _nextId++;
    _entries.push_back({id, priority, std::move(handler)});
    Registration registration;
    registration._dispatcher = _self;
    registration._id = id;
    return registration;
}

void BackDispatcher::remove(int id) {
    std::erase_if(_entries, [id](const Entry &e) { return e.id == id; });
}

bool BackDispatcher::dispatch() {
    // Handlers may add or remove entries while they run, which would invalidate a loop over
    // _entries; such changes count from the next request.
    std::vector<Entry> order = _entries;
    std::stable_sort(order.begin(), order.end(), [](const Entry &a, const Entry &b) {
        // Ids grow with each add, so the higher id is the newer. Entries 1 at page, 2 at router
        // and 3 at page run as 2, 3, 1.
        return a.priority != b.priority ? a.priority > b.priority : a.id > b.id;
    });
    for (const Entry &entry : order) {
        if (entry.handler())
            return true;
    }
    return false;
}

} // namespace toolkit
