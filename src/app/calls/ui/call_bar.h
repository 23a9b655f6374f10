#pragma once

#include <QAbstractButton>

class AppState;
class CallService;
class QHBoxLayout;

// The strip of a minimised voice or group call at the top of the window:
// the call icon, "call with {name}", the call clock while active or
// "reconnecting" while recovering. A click brings the call page back.
class CallBar : public QAbstractButton {
    Q_OBJECT
public:
    CallBar(CallService &calls, AppState &state, QWidget *parent = nullptr);

    // Reads the call again.
    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    CallService &_calls;
    AppState &_state;
    QHBoxLayout *_row;
};
