#pragma once

#include <QWidget>

class AppState;
class CallService;

// The picture-in-picture view: the whole window on dark with the call's
// avatar in the middle until the peer's picture is drawn here.
class CallPipView : public QWidget {
    Q_OBJECT
public:
    CallPipView(CallService &calls, AppState &state, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
