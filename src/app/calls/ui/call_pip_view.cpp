#include "calls/ui/call_pip_view.h"

#include "calls/call_service.h"
#include "calls/ui/call_colors.h"
#include "state/app_state.h"
#include "widgets/avatar.h"

#include <QPainter>
#include <QVBoxLayout>

CallPipView::CallPipView(CallService &calls, AppState &state, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("call-pip"));
    auto *column = new QVBoxLayout(this);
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
    column->addWidget(new Avatar(spec, this), 0, Qt::AlignCenter);
}

void CallPipView::paintEvent(QPaintEvent *) { QPainter(this).fillRect(rect(), callColors::dark); }
