#pragma once

#include "calls/ui/video_source.h"

#include <QPointer>
#include <QWidget>

class AppState;
class Avatar;
class CallService;

// The picture-in-picture view: the peer's picture over the whole window;
// the call's avatar in the middle on dark until its first frame.
class CallPipView : public QWidget {
    Q_OBJECT
public:
    CallPipView(CallService &calls, AppState &state, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void follow();

    CallService &_calls;
    VideoSource _picture{this};
    QPointer<Avatar> _avatar;
};
