#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

class AppState;
class InvitePanelView;
class KitButton;
class LabelledField;
class SentList;
namespace toolkit {
class Router;
}

// The page on which the user adds a contact by e-mail, which sends a contact
// request or an invitation; it shows how many invitations are left and what
// the user has sent.
class AddContactScreen : public QWidget {
    Q_OBJECT
public:
    AddContactScreen(AppState &state, toolkit::Router *router, QWidget *parent = nullptr);

    bool busy() const { return _busy; }
    SentList *sentList() const { return _sent; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void edited();
    void refreshSendButton();
    QCoro::Task<> send();

    AppState &_state;
    QPointer<toolkit::Router> _router;
    bool _busy = false;
    bool _errorShown = false;
    LabelledField *_email;
    KitButton *_sendButton;
    InvitePanelView *_panel;
    SentList *_sent;
};
