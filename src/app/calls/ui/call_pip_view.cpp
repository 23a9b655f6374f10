/*
 * Shows the remote picture and hides the avatar while a frame exists. Both a new frame and a
 * change in the call service update the avatar's visibility, but whose avatar it is gets decided
 * once, at construction.
 */
#include "calls/ui/call_pip_view.h"

#include "calls/call_service.h"
#include "calls/ui/call_colors.h"
#include "state/app_state.h"
#include "widgets/avatar.h"

#include <QPainter>
#include <QVBoxLayout>

CallPipView::CallPipView(CallService &calls, AppState &state, QWidget *parent) : QWidget(parent), _calls(calls) {
    setObjectName(QStringLiteral("call-pip"));
    _picture.onFrame = [this] {
        if (_avatar)
            _avatar->setVisible(!_picture.hasFrame());
    };
    connect(&calls, &CallService::changed, this, &CallPipView::follow);
    auto *column = new QVBoxLayout(this);
    // Without a call no avatar is made, so _avatar stays null and its users check for that; the
    // connection above still follows later changes.
    if (!calls.call)
        return;
    AvatarSpec spec;
    spec.name = state.callTitle(*calls.call);
    spec.radius = 32;
    if (calls.call->group) {
        spec.group = true;
        spec.conversationId = calls.call->conversationId;
    } else {
        spec.userId = calls.call->peerId;
    }
    _avatar = new Avatar(spec, this);
    column->addWidget(_avatar, 0, Qt::AlignCenter);
    follow();
}

void CallPipView::follow() {
    _picture.set(_calls.remoteView(), false);
    if (_avatar)
        _avatar->setVisible(!_picture.hasFrame());
}

void CallPipView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), callColors::dark);
    _picture.paint(painter, rect());
}
