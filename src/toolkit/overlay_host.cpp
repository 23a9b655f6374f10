/*
 * Stacks content widgets over a window and turns the closing of each into a value for the
 * coroutine that awaits it. Showing content wraps it in a layer, pushes that on the host's stack,
 * whose last entry is the top one, and suspends on a completion shared with the layer. Closing
 * records the result first and then has the host drop the layer. For its geometry a layer states
 * the size it wants, and the host picks the position and hands back the box; this runs again when
 * the content's layout, the window or a dragged handle changes.
 */
#include "overlay_host.h"

#include "back_dispatcher.h"
#include "motion.h"
#include "theme.h"
#include "window_layers.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <coroutine>
#include <memory>
#include <utility>

using namespace std::chrono_literals;

namespace toolkit {

// The shared end of one layer: its result and the coroutine waiting for it.
struct OverlayCompletion {
    bool done = false;
    std::optional<QVariant> result;
    std::coroutine_handle<> waiter;

    // The first call wins: a layer closed with a result completes again with none in its
    // destructor, and that second call is ignored.
    void complete(std::optional<QVariant> value) {
        if (done)
            return;
        done = true;
        result = std::move(value);
        // The handle is cleared so that it resumes once only. The call is queued on the
        // application object, not on the layer or host, so it still runs when those are gone by
        // then.
        if (auto handle = std::exchange(waiter, nullptr))
            QMetaObject::invokeMethod(QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    }
};

// Awaited under a name (g++ 12 destroys a temporary awaiter twice).
struct OverlayCompletionAwaiter {
    // Shared with the layer, so the result can still be read after the layer is deleted.
    std::shared_ptr<OverlayCompletion> completion;
    bool await_ready() const noexcept { return completion->done; }
    void await_suspend(std::coroutine_handle<> waiter) noexcept { completion->waiter = waiter; }
    std::optional<QVariant> await_resume() const { return completion->result; }
};

constexpr int kDialogMaxWidth = 560;
constexpr int kSheetMaxWidth = 640;
constexpr int kDialogMargin = 24;

// One layer: a painted card holding the content.
class OverlayLayer : public QWidget {
public:
    OverlayLayer(OverlayHost *host, QWidget *content, OverlayHost::Options options)
        : QWidget(host), _host(host), _options(options), _content(content),
          _completion(std::make_shared<OverlayCompletion>()) {
        setFocusPolicy(Qt::StrongFocus);
        auto *layout = new QVBoxLayout(this);
        const bool sheet = options.kind == OverlayHost::Kind::sheet;
        // The top 22 pixels of a sheet are the handle's strip; mousePressEvent and
        // wholeSheetHeight count on the same number.
        layout->setContentsMargins(0, sheet ? 22 : 0, 0, 0);
        if (sheet) {
            _scroll = new QScrollArea(this);
            _scroll->setFrameShape(QFrame::NoFrame);
            _scroll->setWidgetResizable(true);
            _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            _scroll->viewport()->setAutoFillBackground(false);
            _scroll->setWidget(content);
            // Must follow setWidget(), which turns the content's background filling on and would
            // cover the painted card.
            content->setAutoFillBackground(false);
            layout->addWidget(_scroll);
        } else {
            layout->addWidget(content);
        }
        if (options.page)
            connect(options.page, &QObject::destroyed, this, [this] { close(std::nullopt); });
        // The content's size settles once it is shown and polished, and changes with what it shows.
        content->installEventFilter(this);
    }

    // Covers layers deleted without close(), as when the host is destroyed, so that their awaiting
    // code still ends.
    ~OverlayLayer() override { _completion->complete(std::nullopt); }

    const std::shared_ptr<OverlayCompletion> &completion() const { return _completion; }
    const OverlayHost::Options &options() const { return _options; }
    QWidget *content() const { return _content; }

    // The awaiting code resumes from the event loop, so removeLayer has finished before it runs.
    void close(std::optional<QVariant> result) {
        _completion->complete(std::move(result));
        _host->removeLayer(this);
    }

    QSize preferredSize(QSize room) const {
        const QSize hint = layout()->sizeHint();
        switch (_options.kind) {
        case OverlayHost::Kind::dialog: {
            // In a room 400 wide the limit is 400 - 48 = 352: a hint of 200 gives 280, and a hint
            // of 900 gives 352.
            const int width = std::min({kDialogMaxWidth, room.width() - 2 * kDialogMargin, std::max(hint.width(), 280)});
            const int height = std::min(layout()->hasHeightForWidth() ? layout()->heightForWidth(width) : hint.height(),
                                        room.height() - 2 * kDialogMargin);
            return {width, height};
        }
        case OverlayHost::Kind::sheet: {
            const int width = std::min(kSheetMaxWidth, room.width());
            // A sheet sized by dragging ignores its content's height: at 60 percent of a room 800
            // high it is 480. Others take the content's height, up to 720 of those 800 at the
            // default 90 percent.
            if (_options.sheetDrag)
                return {width, qRound(room.height() * sheetPercent() / 100)};
            return {width, std::min(wholeSheetHeight(width), room.height() * _options.sheetMaxPercent / 100)};
        }
        case OverlayHost::Kind::menu:
            return hint.boundedTo(room);
        case OverlayHost::Kind::page:
            return room;
        }
        return hint;
    }

    // Takes its place; a sheet scrolls only when the window is too short for all of it.
    void fitInto(const QRect &box) {
        if (_scroll)
            _scroll->setVerticalScrollBarPolicy(box.height() < wholeSheetHeight(box.width()) ? Qt::ScrollBarAsNeeded
                                                                                              : Qt::ScrollBarAlwaysOff);
        setGeometry(box);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        // Qt sends LayoutRequest when the content's layout needs redoing, which may mean a new
        // preferred size.
        if (watched == _content && event->type() == QEvent::LayoutRequest)
            _host->place(this);
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent *) override {
        const Theme &theme = Theme::current();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        switch (_options.kind) {
        case OverlayHost::Kind::dialog:
            path.addRoundedRect(rect(), 28, 28);
            painter.fillPath(path, theme.color(ColorRole::surfaceContainerHigh));
            break;
        case OverlayHost::Kind::sheet: {
            QRectF r = rect();
            // The shape reaches 28 pixels below the widget, so its lower rounded corners are
            // clipped away and only the top ones show.
            path.addRoundedRect(r.adjusted(0, 0, 0, 28), 28, 28);
            painter.fillPath(path, theme.color(ColorRole::surfaceContainerLow));
            QColor handle = theme.color(ColorRole::onSurfaceVariant);
            handle.setAlphaF(0.4);
            painter.setPen(Qt::NoPen);
            painter.setBrush(handle);
            painter.drawRoundedRect(QRectF(width() / 2.0 - 16, 9, 32, 4), 2, 2);
            break;
        }
        case OverlayHost::Kind::menu:
            path.addRoundedRect(rect(), 4, 4);
            painter.fillPath(path, theme.color(ColorRole::surfaceContainer));
            painter.setPen(theme.color(ColorRole::outlineVariant));
            painter.drawPath(path);
            break;
        case OverlayHost::Kind::page:
            painter.fillRect(rect(), theme.color(ColorRole::surface));
            break;
        }
    }

    // A sheet follows a drag on its handle. One sized by dragging takes the height the handle is pulled to and
    // closes when let go at its least; any other closes when pulled down by a third of its height.
    void mousePressEvent(QMouseEvent *event) override {
        if (_options.kind == OverlayHost::Kind::sheet && event->position().y() < 22) {
            // Global coordinates, because the sheet's top edge moves under the pointer while
            // dragging and local ones would shift with it.
            _dragStart = event->globalPosition().y();
            _dragStartPercent = sheetPercent();
        }
        // Accepted even off the handle: an ignored press would travel up to the host, which takes
        // it for a click on the backdrop and dismisses the layer.
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent *event) override {
        if (_dragStart && _options.sheetDrag && _host->height() > 0) {
            // Upwards counts as positive: from 500 to 420 in a host 800 high is 80 * 100 / 800 =
            // 10, so 60 percent becomes 70.
            const qreal pulled = (*_dragStart - event->globalPosition().y()) * 100 / _host->height();
            _percent = std::clamp(_dragStartPercent + pulled, qreal(_options.sheetDrag->least),
                                  qreal(_options.sheetDrag->most));
            _host->place(this);
        }
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        const std::optional<qreal> start = std::exchange(_dragStart, std::nullopt);
        event->accept();
        if (!start)
            return;
        // A sheet without sheetDrag stays put during the pull and is judged only here: one 300
        // high closes when released more than 100 pixels down.
        if (_options.sheetDrag ? sheetPercent() <= _options.sheetDrag->least
                               : event->globalPosition().y() - *start > height() / 3.0)
            close(std::nullopt);
    }

private:
    // The height of a sheet sized by dragging, in percent of the window's.
    qreal sheetPercent() const { return _percent.value_or(_options.sheetDrag ? _options.sheetDrag->open : 0); }

    // The handle, the content at that width and room below it.
    int wholeSheetHeight(int width) const {
        // Content whose height depends on its width is measured at the width given, since a
        // narrower sheet wraps into more lines.
        return (_content->hasHeightForWidth() ? _content->heightForWidth(width) : _content->sizeHint().height()) + 22 +
               16;
    }

    OverlayHost *_host;
    OverlayHost::Options _options;
    QWidget *_content;
    QScrollArea *_scroll = nullptr;
    std::shared_ptr<OverlayCompletion> _completion;
    // Global y of the press; set only while the handle is held.
    std::optional<qreal> _dragStart;
    qreal _dragStartPercent = 0;
    std::optional<qreal> _percent;  // once dragged
};

OverlayHost::OverlayHost(QWidget *window) : QWidget(window) {
    setObjectName(QStringLiteral("overlay-host"));
    setFocusPolicy(Qt::StrongFocus);
    // The host is a child of the window and hears of its resizes and new children only through
    // this filter.
    window->installEventFilter(this);
    setGeometry(window->rect());
    hide();
    _back = BackDispatcher::of(window).add([this] { return dismissTop(); }, BackDispatcher::overlay);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { keepFocusInside(now); });
}

OverlayHost::~OverlayHost() {
    // Each layer's destructor completes its await with none.
    for (OverlayLayer *layer : std::exchange(_layers, {}))
        delete layer;
}

OverlayHost *OverlayHost::of(const QWidget *widget) {
    if (!widget)
        return nullptr;
    return widget->window()->findChild<OverlayHost *>(QString(), Qt::FindDirectChildrenOnly);
}

QCoro::Task<std::optional<QVariant>> OverlayHost::show(QWidget *content, Options options) {
    auto *layer = new OverlayLayer(this, content, options);
    OverlayCompletionAwaiter awaiter{layer->completion()};
    _layers.push_back(layer);
    // place() reads the host's size, so the host must cover the window before that.
    setGeometry(parentWidget()->rect());
    QWidget::show();
    raiseUnderTopLayers(this);
    place(layer);
    layer->show();
    layer->raise();
    // Only the first layer fades the dimming in; a dialog opened over another keeps the backdrop
    // as it is.
    if ((options.kind == Kind::dialog || options.kind == Kind::sheet) && _layers.size() == 1)
        motion::animate(this, 0.0, 1.0, 150ms, [this](const QVariant &v) { _dim = v.toReal(); update(); });
    else
        update();
    focusFirstIn(layer);
    // Nothing after this touches the host, which may have been destroyed while the coroutine was
    // suspended.
    auto result = co_await awaiter;
    co_return result;
}

bool OverlayHost::finish(const QWidget *widget, const QVariant &result) {
    // Walks up from the widget itself, so the nearest enclosing layer is closed. OverlayLayer has
    // no Q_OBJECT, hence dynamic_cast rather than qobject_cast.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *layer = dynamic_cast<OverlayLayer *>(const_cast<QWidget *>(w))) {
            layer->close(result);
            return true;
        }
    }
    return false;
}

bool OverlayHost::dismissTop() {
    if (_layers.empty())
        return false;
    // A layer that is not dismissible stays open, yet the call still returns true, since a layer
    // was there to take the request.
    if (_layers.back()->options().dismissible)
        _layers.back()->close(std::nullopt);
    return true;
}

QWidget *OverlayHost::topContent() const { return _layers.empty() ? nullptr : _layers.back()->content(); }

void OverlayHost::removeLayer(OverlayLayer *layer) {
    // Taken off the stack before hiding: hiding can move the focus, and keepFocusInside would
    // otherwise pull it back into the closing layer.
    std::erase(_layers, layer);
    layer->hide();
    // Deferred because close() may be running inside one of the layer's own event handlers, such
    // as the release that ends a drag.
    layer->deleteLater();
    if (_layers.empty()) {
        _dim = 0;
        hide();
    } else {
        focusFirstIn(_layers.back());
    }
    update();
}

void OverlayHost::place(OverlayLayer *layer) const {
    const QSize room = size();
    const QSize size = layer->preferredSize(room);
    QPoint origin;
    switch (layer->options().kind) {
    case Kind::dialog: origin = QPoint((room.width() - size.width()) / 2, (room.height() - size.height()) / 2); break;
    case Kind::sheet: origin = QPoint((room.width() - size.width()) / 2, room.height() - size.height()); break;
    case Kind::page: origin = QPoint(0, 0); break;
    case Kind::menu: {
        const QPoint anchor = layer->options().anchor;
        // Shifts a menu back inside the window: 200 wide with its anchor at 700 in a room of 800,
        // it starts at 600. The inner max keeps the upper bound from dropping below 0, which
        // std::clamp does not allow.
        origin = QPoint(std::clamp(anchor.x(), 0, std::max(0, room.width() - size.width())),
                        std::clamp(anchor.y(), 0, std::max(0, room.height() - size.height())));
        break;
    }
    }
    layer->fitInto(QRect(origin, size));
}

bool OverlayHost::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        else if (event->type() == QEvent::ChildAdded && !_layers.empty())
            raiseUnderTopLayers(this);
    }
    return QWidget::eventFilter(watched, event);
}

void OverlayHost::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Lower layers are placed again too, since they show once the top one closes.
    for (OverlayLayer *layer : _layers)
        place(layer);
}

void OverlayHost::paintEvent(QPaintEvent *) {
    // Only the top layer decides: a menu or page opened over a dialog takes the dimming away until
    // it closes.
    if (_layers.empty() || _layers.back()->options().kind == Kind::menu || _layers.back()->options().kind == Kind::page)
        return;
    QColor scrim = Theme::current().color(ColorRole::scrim);
    scrim.setAlphaF(0.32 * _dim);
    QPainter(this).fillRect(rect(), scrim);
}

void OverlayHost::mousePressEvent(QMouseEvent *event) {
    // Layers accept the presses they get, so what arrives here landed on the backdrop.
    dismissTop();
    event->accept();
}

void OverlayHost::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
        dismissTop();
        return;
    }
    QWidget::keyPressEvent(event);
}

void OverlayHost::keepFocusInside(QWidget *now) {
    // A null widget means that no widget of the application has the focus now, so there is nothing
    // to pull back.
    if (_layers.empty() || !now)
        return;
    OverlayLayer *top = _layers.back();
    // Other windows and widgets that inTopLayer() accepts may keep the focus; anything else in
    // this window loses it to the top layer.
    if (now != top && !top->isAncestorOf(now) && now->window() == window() && !inTopLayer(now))
        focusFirstIn(top);
}

void OverlayHost::focusFirstIn(QWidget *layer) {
    const auto takesTab = [](const QWidget *widget) {
        return (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && widget->isEnabled();
    };
    for (QWidget *child : layer->findChildren<QWidget *>()) {
        // A sheet's scroll area hands the keyboard on to the first control it holds.
        const bool holdsControls = qobject_cast<QAbstractScrollArea *>(child) &&
                                   std::ranges::any_of(child->findChildren<QWidget *>(), takesTab);
        if (takesTab(child) && !holdsControls) {
            child->setFocus(Qt::PopupFocusReason);
            return;
        }
    }
    // With no control to focus, the layer takes the focus itself, so that Escape still travels up
    // to the host.
    layer->setFocus(Qt::PopupFocusReason);
}

} // namespace toolkit
