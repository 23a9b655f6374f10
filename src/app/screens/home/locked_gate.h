#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

class AppState;
namespace toolkit {
class Router;
}

// The gate in front of what the secret code hides: the locked chats or a
// locked conversation. Nothing of them shows through. Once on show, and
// while the window's current page lies in the locked area (or no router
// tells where it is), it asks for the code by itself, once; afterwards its
// unlock button asks. One question runs at a time.
class LockedGate : public QWidget {
    Q_OBJECT
public:
    // Without a back action the bar has no back button.
    LockedGate(AppState &state, toolkit::Router *router, const QString &title, std::function<void()> back,
               QWidget *parent = nullptr);

    bool asking() const { return _asking; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void askOnArrival();
    void unlock();
    QCoro::Task<> ask();

    AppState &_state;
    QPointer<toolkit::Router> _router;
    bool _arrived = false;
    bool _asking = false;
};
