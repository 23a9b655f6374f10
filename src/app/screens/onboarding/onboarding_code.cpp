// The code step: the secret code of locked chats, typed twice, and whether it
// also locks the whole application.
#include "screens/onboarding/onboarding_page.h"

#include "l10n/l10n.h"
#include "screens/auth/form_parts.h"
#include "screens/lock/code_field.h"
#include "screens/onboarding/onboarding_parts.h"
#include "screens/onboarding/step_page.h"
#include "state/app_state.h"
#include "widgets/common.h"
#include "widgets/switch_row.h"

#include <QLineEdit>

namespace {

// The text goes straight into the page member passed as value, so that member must outlive the
// field; _saveCode reads it from there and not from the widget.
QLineEdit *codeInput(const QString &key, QString &value) {
    QLineEdit *field = makeCodeField(key, QString());
    styleTextField(field);
    return bindText(field, value);
}

} // namespace

StepPage *OnboardingPage::_secretCode() {
    StepSpec spec;
    spec.icon = QStringLiteral("pin");
    spec.title = text("secret_code_setup_title");
    spec.lead = text("secret_code_setup_intro");
    QLineEdit *code = codeInput(QStringLiteral("onb-code"), _code);
    QLineEdit *again = codeInput(QStringLiteral("onb-code-again"), _codeAgain);
    connect(again, &QLineEdit::returnPressed, this, &OnboardingPage::_saveCode);
    spec.body.append(new LabelledField(code, text("lock_code_hint")));
    spec.body.append(new LabelledField(again, text("lock_code_confirm")));
    auto *appLock = new SwitchRow(text("app_lock"), text("app_lock_desc"), _appLock, QStringLiteral("onb-app-lock"));
    // Only notes the choice. Nothing reaches the application state until _saveCode runs.
    connect(appLock->toggle(), &QAbstractButton::toggled, this, [this](bool on) { _appLock = on; });
    spec.body.append(_card({appLock}));
    _errors(spec);

    KitButton *next =
        stepButton(text("onb_continue"), KitButton::Style::filled, QStringLiteral("onb-code-continue"), !_busy);
    connect(next, &QAbstractButton::clicked, this, &OnboardingPage::_saveCode);
    spec.actions.append(next);
    return _page(OnboardingStep::code, std::move(spec));
}

void OnboardingPage::_saveCode() {
    // Return in the second field comes here directly, so the disabled button alone would not stop
    // a second save.
    if (_busy)
        return;
    // The result is a translation key, empty when both entries are acceptable. _run is not reached
    // here, so the error has to be set and drawn by hand.
    if (const QString problem = newCodeProblem(_code, _codeAgain); !problem.isEmpty()) {
        _error = l10n::trLang(_state.locale(), problem);
        render();
        return;
    }
    // Copies, so that typing or toggling during the save cannot change what is being saved.
    const QString code = _code;
    const bool appLock = _appLock;
    // The captures live in the function object that _running holds until the operation ends, so
    // they stay valid across each co_await.
    _run([this, code, appLock]() -> QCoro::Task<> {
        AppState &state = _state;
        // The code comes first: if this throws, the app lock is not touched and _running shows the
        // failure.
        co_await state.setLockCode(code);
        // Off leaves the app lock as it was.
        if (appLock)
            co_await state.setAppLock(true);
    });
}
