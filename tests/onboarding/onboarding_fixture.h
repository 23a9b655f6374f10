#pragma once

#include "account_store.h"
#include "l10n/l10n.h"
#include "fake_clock.h"
#include "lock_code_rounds.h"
#include "loopback_service.h"
#include "memory_secure_storage.h"
#include "run_task.h"
#include "screens/onboarding/onboarding_page.h"
#include "screens/onboarding/step_page.h"
#include "screens/root/app_kit_state.h"
#include "screens/root/build_theme.h"
#include "state/app_core.h"
#include "storage/preferences.h"
#include "toolkit/overlay_host.h"
#include "toolkit/snack_bar_host.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Failure messages show texts as texts.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

// A new account signed up through the real application state over the
// loopback service, and the onboarding page in a window with its overlay and
// snack-bar hosts. Controls are found by their control keys among the
// visible widgets.
class OnboardingScreens : public ::testing::Test {
protected:
    static inline const QString password = QStringLiteral("Gl4cier-Harbour-71");
    static inline const QString email = QStringLiteral("dora@velmora.test");

    void SetUp() override { ASSERT_TRUE(service.listen()); }

    void TearDown() override {
        if (core && state().loggedIn())
            waitUntil([&] { return state().realtimeConnected() && !state().syncing(); });
        window.reset();
        KitState::setCurrent(nullptr);
        kit.reset();
        if (core)
            runTask(core->state().dispose());
    }

    // Starts the application signed out, in a language and a theme.
    void start(const QString &language = QStringLiteral("en"), bool dark = false) {
        toolkit::Theme::setCurrent(buildTheme(dark, AccentColor::blue, true));
        AppState::Options options;
        options.localFolder = folder.filePath(QStringLiteral("local"));
        options.systemLocales = QStringList{language};
        options.lockCodeRounds = testLockCodeRounds;
        core = std::make_unique<AppCore>(Preferences::openFile(folder.filePath(QStringLiteral("prefs.ini"))), secrets,
                                         service.baseUrl(), clock, options);
        kit = std::make_unique<AppKitState>(core->state());
        KitState::setCurrent(kit.get());
        core->start();
        ASSERT_TRUE(waitUntil([&] { return core->state().ready(); }));
    }

    // Signs a new account up as the sign-up screens do, the password kept for onboarding.
    void signUp(int termsVersion = 0) {
        service.accounts().termsVersion = termsVersion;
        runTask(state().prepareOnboarding(true));
        runTask(state().signupStart(email));
        const QString code = service.accounts().lastCode(email, QStringLiteral("signup")).value_or(QString());
        runTask(state().signupVerify(email, code));
        runTask(state().signupFinish(email, code, QStringLiteral("dora"), QStringLiteral("Dora"), password, {}));
        ASSERT_TRUE(state().needsOnboarding());
    }

    // Shows the onboarding page, `size` logical pixels.
    void showPage(QSize size = {420, 860}) {
        page = new OnboardingPage(state());
        showWidget(page, size);
    }

    // Shows a page alone in a window with the overlay and snack-bar hosts.
    void showWidget(QWidget *shown, QSize size) {
        window = std::make_unique<QWidget>();
        window->resize(size);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(shown);
        new toolkit::OverlayHost(window.get());
        new toolkit::SnackBarHost(window.get());
        window->show();
    }

    AppState &state() { return core->state(); }
    // A text in the language the page speaks.
    QString text(const char *key, const l10n::Params &params = {}) {
        return l10n::trLang(state().locale(), QString::fromLatin1(key), params);
    }
    QString stepOf(int n, int total) {
        return text("onb_step", {{QStringLiteral("n"), QString::number(n)}, {QStringLiteral("total"), QString::number(total)}});
    }
    qint64 me() { return state().me()->id; }

    template <typename W = QWidget>
    W *find(const QString &key) {
        for (W *widget : window->findChildren<W *>(key)) {
            if (widget->isVisible())
                return widget;
        }
        return nullptr;
    }
    template <typename W = QWidget>
    W *waitFor(const QString &key) {
        W *found = nullptr;
        waitUntil([&] { return (found = find<W>(key)) != nullptr; });
        return found;
    }
    // The key of the step shown ("onb-step-keys", ...); empty while none is.
    QString shownStep() {
        auto *step = find<StepPage>(QString());
        return step ? step->objectName() : QString();
    }
    bool waitForStep(const QString &key) { return waitUntil([&] { return shownStep() == key; }); }
    // "step n of total" as the frame shows it.
    QString stepText() {
        auto *label = find<QLabel>(QStringLiteral("step-text"));
        return label ? label->text() : QString();
    }
    void type(const QString &key, const QString &text) {
        QLineEdit *field = waitFor<QLineEdit>(key);
        ASSERT_NE(field, nullptr) << key.toStdString();
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        // One key at a time into the field of that key as it is now: a page
        // may draw its fields anew while the user types.
        for (const QChar typed : text) {
            QLineEdit *now = waitFor<QLineEdit>(key);
            ASSERT_NE(now, nullptr) << key.toStdString();
            QTest::keyClicks(now, QString(typed));
        }
    }
    void click(const QString &key) {
        auto *button = waitFor<QAbstractButton>(key);
        ASSERT_NE(button, nullptr) << key.toStdString();
        ASSERT_TRUE(button->isEnabled()) << key.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    bool enabled(const QString &key) {
        auto *button = find<QAbstractButton>(key);
        return button && button->isEnabled();
    }
    QString error() {
        auto *line = find<QLabel>(QStringLiteral("onb-error"));
        return line ? line->text() : QString();
    }
    QString snack() { return window->findChild<toolkit::SnackBarHost *>()->currentText(); }

    QTemporaryDir folder;
    LoopbackService service;
    MemorySecureStorage secrets;
    FakeClock clock;
    std::unique_ptr<AppCore> core;
    std::unique_ptr<AppKitState> kit;
    std::unique_ptr<QWidget> window;
    OnboardingPage *page = nullptr;
};
