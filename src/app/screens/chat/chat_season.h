#pragma once

#include "seasonal/garland.h"
#include "state/season.h"

#include <QObject>
#include <QPointer>

#include <map>

class AppState;
class QWidget;

// The season over a conversation's message area: the greeting effects of
// this conversation (snow with a sleigh, or fireworks) each until it reports
// it is done, and the garland along the top while the winter look is on and
// the conversation is not a system one. Everything it lays over the area
// lets the pointer through.
class ChatSeasonLayer : public QObject {
    Q_OBJECT
public:
    ChatSeasonLayer(AppState &state, qint64 conversationId, bool system, QWidget *area);

    // The effects that have not reported their end yet.
    int runningEffects() const { return static_cast<int>(_effects.size()); }
    seasonal::Garland *garland() const { return _garland; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _start(qint64 conversationId, SeasonEffect effect);
    void _finish(int key);
    void _refreshGarland();
    void _place();

    AppState &_state;
    qint64 _conversationId;
    bool _system;
    QWidget *_area;
    QPointer<seasonal::Garland> _garland;
    std::map<int, QPointer<QWidget>> _effects;
    int _nextKey = 0;
};
