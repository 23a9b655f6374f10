#pragma once

#include "fake_clock.h"
#include "lock_code_rounds.h"
#include "loopback_service.h"
#include "memory_secure_storage.h"
#include "run_task.h"
#include "screens/root/root_view.h"
#include "state/app_core.h"
#include "storage/preferences.h"
#include "toolkit/overlay_host.h"
#include "toolkit/router.h"
#include "toolkit/snack_bar_host.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

// The real application state over the loopback service, under the root view
// in a window with its overlay and snack-bar hosts. Controls are found by
// their control keys among the visible widgets.
class AuthScreens : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(service.listen());
    }

    void TearDown() override {
        // A session that has just started settles first: the state must not
        // go while its start still awaits the service.
        if (core && state().loggedIn())
            waitUntil([&] { return state().realtimeConnected() && !state().syncing(); });
        window.reset();
        if (core)
            runTask(core->state().dispose());
    }

    // Starts the application in a language, signed in with a token when given.
    void start(const QString &language = QStringLiteral("en"), const QString &token = {}, QSize size = {420, 860}) {
        if (!token.isEmpty())
            secrets.set(QStringLiteral("token"), token);
        AppState::Options options;
        options.localFolder = folder.filePath(QStringLiteral("local"));
        options.systemLocales = QStringList{language};
        options.lockCodeRounds = testLockCodeRounds;
        core = std::make_unique<AppCore>(Preferences::openFile(folder.filePath(QStringLiteral("prefs.ini"))), secrets,
                                         service.baseUrl(), clock, options);
        window = std::make_unique<QWidget>();
        window->resize(size);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        root = new RootView(core->state());
        layout->addWidget(root);
        new toolkit::OverlayHost(window.get());
        new toolkit::SnackBarHost(window.get(), snackClock);
        window->show();
        core->start();
        ASSERT_TRUE(waitUntil([&] { return core->state().ready(); }));
    }

    AppState &state() { return core->state(); }
    QString path() { return root->router().currentPath(); }

    // The visible widget of a type with a control key; none when there is none.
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
    // Types into a field as a user would.
    void type(const QString &key, const QString &text) {
        QLineEdit *field = waitFor<QLineEdit>(key);
        ASSERT_NE(field, nullptr) << key.toStdString();
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
    }
    void click(const QString &key) {
        auto *button = waitFor<QAbstractButton>(key);
        ASSERT_NE(button, nullptr) << key.toStdString();
        ASSERT_TRUE(button->isEnabled()) << key.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    QString snack() { return toolkit::SnackBarHost::of(root)->currentText(); }
    // Lets the snack bars on screen and waiting run out their time.
    void passSnackBars() {
        while (!snack().isEmpty())
            snackClock.advance(std::chrono::seconds(10));
    }

    // A new account's way through the set-up gate, which shows its
    // onboarding: the keys are made and their recovery key confirmed, the
    // secret code is chosen and the later steps are passed over; the router
    // then leaves the gate for the conversations. The recovery key that was
    // shown goes to `recoveryKey` when given.
    void passSetUpGate(const QString &code, QString *recoveryKey = nullptr) {
        ASSERT_TRUE(waitUntil([&] { return path() == u"/setup-encryption"; })) << path().toStdString();
        auto *key = waitFor<QTextEdit>(QStringLiteral("onb-recovery-key"));
        ASSERT_NE(key, nullptr);
        if (recoveryKey)
            *recoveryKey = key->toPlainText();
        type(QStringLiteral("onb-recovery-last"), key->toPlainText().section(QLatin1Char('-'), -1).toLower());
        click(QStringLiteral("onb-recovery-done"));
        type(QStringLiteral("onb-code"), code);
        type(QStringLiteral("onb-code-again"), code);
        click(QStringLiteral("onb-code-continue"));
        // The passkey and two-factor steps, as far as they are offered.
        for (int step = 0; step < 3 && path() != u"/"; ++step) {
            QPointer<QAbstractButton> later;
            ASSERT_TRUE(waitUntil([&] {
                later = find<QAbstractButton>(QStringLiteral("onb-later"));
                return path() == u"/" || (later && later->isEnabled());
            }));
            if (path() == u"/")
                break;
            QTest::mouseClick(later, Qt::LeftButton);
            waitUntil([&] { return !later || !later->isVisible(); });
        }
        ASSERT_TRUE(waitUntil([&] { return path() == u"/"; })) << path().toStdString();
    }

    // The text of the visible error line, empty when none shows.
    QString formError() {
        auto *line = find<QLabel>(QStringLiteral("form-error"));
        return line ? line->text() : QString();
    }

    QTemporaryDir folder;
    LoopbackService service;
    MemorySecureStorage secrets;
    FakeClock clock;
    // The snack bars' own time: one stays until the test lets it go.
    FakeClock snackClock;
    std::unique_ptr<AppCore> core;
    std::unique_ptr<QWidget> window;
    RootView *root = nullptr;
};
