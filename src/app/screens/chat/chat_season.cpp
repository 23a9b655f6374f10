/*
 * Lays the seasonal widgets over a message area and keeps them sized to it. Effects start on the
 * state's signal and are kept under a running key until their callback reports the end, while the
 * garland follows each state change. All are children of the area, as is this object, so they go
 * with it at the latest.
 */
#include "screens/chat/chat_season.h"

#include "seasonal/fireworks.h"
#include "seasonal/garland.h"
#include "seasonal/sleigh.h"
#include "seasonal/snow_fall.h"
#include "seasonal/winter_elements.h"
#include "state/app_state.h"

#include <QEvent>
#include <QWidget>

ChatSeasonLayer::ChatSeasonLayer(AppState &state, qint64 conversationId, bool system, QWidget *area)
    : QObject(area), _state(state), _conversationId(conversationId), _system(system), _area(area) {
    area->installEventFilter(this);
    connect(&state, &AppState::seasonEffect, this, &ChatSeasonLayer::_start);
    connect(&state, &AppState::changed, this, &ChatSeasonLayer::_refreshGarland);
    // The garland must not wait for the first change of the state.
    _refreshGarland();
}

void ChatSeasonLayer::_start(qint64 conversationId, SeasonEffect effect) {
    if (conversationId != _conversationId)
        return;
    // A fresh key for each start lets several effects run at once and end in any order.
    const int key = _nextKey++;
    // The callback may come after this object is gone, so it holds a guarded pointer and the key
    // instead of the widget.
    const auto done = [self = QPointer(this), key] {
        if (self)
            self->_finish(key);
    };
    QWidget *layer = nullptr;
    if (effect == SeasonEffect::fireworks) {
        layer = new seasonal::Fireworks(done, _area);
    } else {
        // Every effect other than fireworks gets snow with a sleigh. Only the sleigh receives the
        // callback, so its end removes the whole stack, snow included.
        auto *stack = new seasonal::LayerStack(_area);
        stack->setAttribute(Qt::WA_TransparentForMouseEvents);
        stack->addLayer(new seasonal::SnowFall(nullptr, true, seasonal::SnowFall::greetingBurst, _state.clock()));
        stack->addLayer(new seasonal::Sleigh(done));
        layer = stack;
    }
    layer->setObjectName(QStringLiteral("season-effect-%1").arg(key));
    layer->setGeometry(_area->rect());
    _effects[key] = layer;
    layer->show();
    layer->raise();
}

void ChatSeasonLayer::_finish(int key) {
    const auto found = _effects.find(key);
    // A key that is already gone is ignored, so a second report does no harm.
    if (found == _effects.end())
        return;
    // The effect ends from inside its own animation: it goes once that returns.
    if (found->second)
        found->second->deleteLater();
    _effects.erase(found);
}

void ChatSeasonLayer::_refreshGarland() {
    const bool shown = _state.christmas() && !_system;
    if (!shown) {
        // Deleting clears the guarded pointer, so the next call with the season on makes a new
        // garland; with none there, the delete does nothing.
        delete _garland;
        return;
    }
    const QList<Message> messages = _state.messages(_conversationId);
    // An empty conversation counts as last message 0.
    const qint64 last = messages.isEmpty() ? 0 : messages.last().id;
    if (_garland) {
        _garland->setLastMessageId(last);
        return;
    }
    _garland = new seasonal::Garland(last, _area, _state.clock());
    _garland->setObjectName(QStringLiteral("chat-garland"));
    _place();
    _garland->show();
    _garland->raise();
}

// The garland spans the width at its fixed height, while each running effect covers the whole
// area.
void ChatSeasonLayer::_place() {
    if (_garland)
        _garland->setGeometry(0, 0, _area->width(), seasonal::Garland::barHeight);
    for (const auto &[key, layer] : _effects)
        if (layer)
            layer->setGeometry(_area->rect());
}

// Only watches for the resize; the event still goes on to the area.
bool ChatSeasonLayer::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _area && event->type() == QEvent::Resize)
        _place();
    return QObject::eventFilter(watched, event);
}
