#pragma once

#include "screens/auth/rebuilt_screen.h"
#include "toolkit/back_dispatcher.h"

#include <QCoroTask>

#include <functional>

class StepPage;

// The page of "/terms", where a signed-in member stays until the newer terms
// are accepted: the summary of the rules, the acceptance sentence, the button
// "terms_continue" and sign-out. The window's back request does not leave it.
class TermsScreen : public RebuiltScreen {
    Q_OBJECT
public:
    explicit TermsScreen(AuthState &state, QWidget *parent = nullptr);

    bool busy() const { return _busy; }
    // Accepts the terms through the action runner; never fails to its caller.
    QCoro::Task<> _accept();

protected:
    QWidget *build() override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool _busy = false;
    bool _roomy = true;
    toolkit::BackDispatcher::Registration _back;
};

// The terms as step 1 of a sign-up of `total` steps (control key "terms").
StepPage *termsStep(AuthState &state, int total, std::function<void()> onBack, std::function<void()> onAccept,
                    std::function<void()> toLogin, bool roomy);
