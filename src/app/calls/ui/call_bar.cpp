/*
 * Shows the minimised call as one wide button whose row of labels is rebuilt from the call service
 * by refresh(). The labels are made from the call, its phase and its start time as they are at
 * that moment, so refresh() has to run again after one of these changes. Clicks go straight to the
 * service's expand(); the labels let the mouse through, so that the whole strip reacts as one
 * button.
 */
#include "calls/ui/call_bar.h"

#include "calls/call_service.h"
#include "calls/ui/call_colors.h"
#include "calls/ui/elapsed_clock.h"
#include "l10n/l10n.h"
#include "state/app_state.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"
#include "widgets/elided_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

using toolkit::TextStyle;
using toolkit::Theme;

namespace {

QFont callBarFont() {
    QFont font = Theme::current().font(TextStyle::bodyMedium);
    font.setWeight(QFont::DemiBold);
    return font;
}

QLabel *callBarLabel(QLabel *label) {
    label->setFont(callBarFont());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
    // Inside a button a label would take the button's text colour.
    label->setForegroundRole(QPalette::WindowText);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

CallBar::CallBar(CallService &calls, AppState &state, QWidget *parent)
    : QAbstractButton(parent), _calls(calls), _state(state) {
    setObjectName(QStringLiteral("call-bar"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedHeight(44);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _row = new QHBoxLayout(this);
    _row->setContentsMargins(16, 0, 16, 0);
    _row->setSpacing(10);
    connect(this, &QAbstractButton::clicked, &_calls, &CallService::expand);
    refresh();
}

void CallBar::refresh() {
    // The layout does not own its widgets, so each one is deleted besides its item, and before it,
    // since the item is what leads to the widget.
    while (QLayoutItem *item = _row->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (!_calls.call)
        return;
    auto *icon = new QLabel(this);
    icon->setPixmap(toolkit::icon(QStringLiteral("call"), Qt::white, 20).pixmap(20, 20));
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    _row->addWidget(icon);
    const QString banner = l10n::tr(locale(), QStringLiteral("call_banner"),
                                    {{QStringLiteral("name"), _state.callTitle(*_calls.call)}});
    auto *name = new ElidedLabel(banner, this);
    name->setFont(callBarFont());
    name->setColor(Qt::white);
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The stretch gives the title all the spare width, which keeps the clock or the notice at the
    // right edge.
    _row->addWidget(name, 1);
    QString spoken = banner;
    // The running time is left out of the spoken name: that text is set once per refresh and would
    // not follow the clock.
    if (_calls.phase == CallPhase::active && _calls.startedAt) {
        auto *clock = new ElapsedClock(_state.clock(), *_calls.startedAt, this);
        _row->addWidget(callBarLabel(clock));
    }
    if (_calls.phase == CallPhase::recovering) {
        const QString reconnecting = l10n::tr(locale(), QStringLiteral("call_reconnecting"));
        _row->addWidget(callBarLabel(new QLabel(reconnecting, this)));
        spoken += QStringLiteral(", ") + reconnecting;
    }
    setAccessibleName(spoken);
}

void CallBar::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), callColors::accept);
    // A thin white layer over the green marks the keyboard focus; the labels are child widgets and
    // are drawn on top of it.
    if (hasFocus())
        painter.fillRect(rect(), QColor(255, 255, 255, 40));
}
