#pragma once

#include "calls/ui/call_view_rules.h"
#include "toolkit/back_dispatcher.h"

#include <QPointer>
#include <QWidget>

class AppState;
class CallBar;
class CallPipView;
class CallService;
class CallVideoThumb;

// The layer of the call views around the whole application (the routed
// pages and the app-lock gate): the call bar above the application while a
// voice call is minimised, and above everything else in the window (dialogs,
// sheets and snack bars included) the full call page, the video thumbnail
// or the picture-in-picture view. It follows every change of the call
// controller, takes the back request while a call runs, and drops the
// keyboard focus when a full call view comes to cover the application.
class CallOverlay : public QWidget {
    Q_OBJECT
public:
    CallOverlay(CallService &calls, AppState &state, QWidget *app, QWidget *parent = nullptr);
    ~CallOverlay() override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The window-wide views shown now, from the bottom up.
    QList<QWidget *> views() const;
    void follow();
    // Makes one window-wide view, shown above the rest.
    template <typename View>
    View *makeView();
    // Makes or removes one window-wide view.
    template <typename View>
    void keep(QPointer<View> &view, bool wanted);
    void placeViews();
    bool onBack();
    void watchWindow();

    CallService &_calls;
    AppState &_state;
    QWidget *_app;
    CallBar *_bar;
    QPointer<QWidget> _page;  // the call page or the video call page
    CallViewChoice::Full _pageKind = CallViewChoice::Full::none;
    QPointer<CallVideoThumb> _thumb;
    QPointer<CallPipView> _pip;
    QPointer<QWidget> _window;
    bool _wasFull = false;
    toolkit::BackDispatcher::Registration _back;
};
