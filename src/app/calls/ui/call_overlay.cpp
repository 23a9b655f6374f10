/*
 * Wraps the application in a column under the call bar and keeps the window-wide call views in
 * step with the call service. Each change runs follow(), which asks callViewsFor() what should be
 * visible, makes or deletes views to match, and places them. Those views are children of the
 * window, not of this widget, so this class must itself delete them, size them, pass on the
 * language and move them when the window changes. The window is known for certain only once shown,
 * hence the repeated watchWindow().
 */
#include "calls/ui/call_overlay.h"

#include "calls/call_service.h"
#include "calls/ui/call_bar.h"
#include "calls/ui/call_page.h"
#include "calls/ui/call_pip_view.h"
#include "calls/ui/call_video_page.h"
#include "calls/ui/call_video_thumb.h"
#include "state/app_state.h"
#include "toolkit/accessibility.h"
#include "toolkit/window_layers.h"

#include <QApplication>
#include <QEvent>
#include <QVBoxLayout>

CallOverlay::CallOverlay(CallService &calls, AppState &state, QWidget *app, QWidget *parent)
    : QWidget(parent), _calls(calls), _state(state), _app(app) {
    setObjectName(QStringLiteral("call-overlay"));
    app->setObjectName(QStringLiteral("app"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _bar = new CallBar(calls, state, this);
    _bar->hide();
    column->addWidget(_bar);
    column->addWidget(app, 1);
    connect(&calls, &CallService::changed, this, &CallOverlay::follow);
    // Run once by hand, since the signal reports later changes only and a call may already be
    // under way.
    follow();
}

CallOverlay::~CallOverlay() {
    // The views live in the window, beside the application.
    delete _page.data();
    delete _thumb.data();
    delete _pip.data();
}

void CallOverlay::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    watchWindow();
    // Registered a single time, and only once this widget sits inside another window, whose
    // dispatcher is the one to join.
    if (!_back.active() && window() != this)
        _back = toolkit::BackDispatcher::of(this).add([this] { return onBack(); }, toolkit::BackDispatcher::call);
    placeViews();
}

void CallOverlay::watchWindow() {
    QWidget *now = window();
    if (_window == now)
        return;
    // The old window must lose the filter, or its resizes would keep arriving here.
    if (_window)
        _window->removeEventFilter(this);
    _window = now;
    now->installEventFilter(this);
    for (QWidget *view : views()) {
        // setParent() hides a widget, so each view has to be shown again.
        view->setParent(now);
        view->show();
    }
}

// A language set on this widget does not reach the views by inheritance, as they hang from the
// window.
void CallOverlay::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LocaleChange)
        for (QWidget *view : views())
            view->setLocale(locale());
    QWidget::changeEvent(event);
}

QList<QWidget *> CallOverlay::views() const {
    QList<QWidget *> shown;
    for (QWidget *view : {static_cast<QWidget *>(_page.data()), static_cast<QWidget *>(_thumb.data()),
                          static_cast<QWidget *>(_pip.data())})
        if (view)
            shown.append(view);
    return shown;
}

bool CallOverlay::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _window && event->type() == QEvent::Resize)
        placeViews();
    return QWidget::eventFilter(watched, event);
}

template <typename View>
View *CallOverlay::makeView() {
    auto *view = new View(_calls, _state, window());
    // The views lie outside the application's widgets: they speak its language.
    view->setLocale(locale());
    toolkit::markTopLayer(view);
    view->show();
    return view;
}

template <typename View>
void CallOverlay::keep(QPointer<View> &view, bool wanted) {
    // Deleting clears the QPointer, so the next wanted call makes a fresh view; deleting an absent
    // one does nothing.
    if (!wanted) {
        delete view.data();
        return;
    }
    if (!view)
        view = makeView<View>();
}

void CallOverlay::follow() {
    watchWindow();
    const CallViewChoice choice =
        callViewsFor(_calls.phase, _calls.minimized, _calls.video(), _calls.pictureInPicture);
    _bar->setVisible(choice.bar);
    if (choice.bar)
        _bar->refresh();
    // The kind alone is not enough: the page can have been deleted along with its window, and then
    // has to be made again.
    if (choice.full != _pageKind || !_page) {
        delete _page.data();
        switch (choice.full) {
        case CallViewChoice::Full::none: break;
        case CallViewChoice::Full::callPage: _page = makeView<CallPage>(); break;
        case CallViewChoice::Full::videoPage: _page = makeView<CallVideoPage>(); break;
        }
        _pageKind = choice.full;
    }
    keep(_thumb, choice.thumbnail);
    if (_thumb)
        _thumb->refresh();
    keep(_pip, choice.pictureInPicture);
    placeViews();

    const bool full = choice.full != CallViewChoice::Full::none;
    toolkit::setAccessibilityHidden(_app, full);
    // Only on the step from uncovered to covered. Done at each change, it would take the focus
    // from the button in use on the page.
    if (full && !_wasFull) {
        // Typing no longer reaches a field of the application underneath.
        if (QWidget *focused = QApplication::focusWidget(); focused && focused != _page)
            focused->clearFocus();
        _page->setFocus(Qt::OtherFocusReason);
    }
    _wasFull = full;
}

void CallOverlay::placeViews() {
    QWidget *room = window();
    const QRect whole = room == this ? rect() : room->rect();
    for (QWidget *view : views()) {
        // The thumbnail keeps its own size and is only moved, while the other views fill the
        // window.
        if (view == _thumb)
            _thumb->move(_thumb->placeIn(whole.size()));
        else
            view->setGeometry(whole);
        // Raising in the order of views() keeps their stacking and lifts them over dialogs opened
        // since.
        view->raise();
    }
}

bool CallOverlay::onBack() {
    // True means the request is used up here; false leaves it to the next handler.
    switch (callBackAction(_calls.phase, _calls.minimized)) {
    case CallBackAction::pass: return false;
    case CallBackAction::consume: return true;
    case CallBackAction::minimize: _calls.minimize(); return true;
    }
    return false;
}
