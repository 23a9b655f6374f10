/*
 * Runs the widgets' helpers for actions, confirmations and menus in a shown window with a snack
 * bar host and an overlay host. Actions are judged by their result and by the snack bars that the
 * host reports, dialogs and menus by the value their task ends with. Input for a dialog is queued
 * with zero timers, which fire only once runTask turns the event loop, so it has to be queued
 * before that call.
 */
#include "fake_kit_state.h"
#include "run_task.h"

#include "api/api_exception.h"
#include "l10n/l10n.h"
#include "toolkit/overlay_host.h"
#include "toolkit/snack_bar_host.h"
#include "toolkit/theme.h"
#include "widgets/common.h"

#include <gtest/gtest.h>

#include <QTest>

#include <memory>

using namespace std::chrono_literals;
using toolkit::OverlayHost;
using toolkit::SnackBarHost;

namespace {

// A window with the hosts and a page inside it.
struct ActionWindow {
    // Declared first because the widgets below are created as its children. It owns them, which is
    // why they are plain pointers.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    SnackBarHost *snacks = new SnackBarHost(window.get());
    OverlayHost *overlays = new OverlayHost(window.get());
    QWidget *page = new QWidget(window.get());
    // Text and background of the snack bars in the order they appeared.
    QList<std::pair<QString, QColor>> shown;

    ActionWindow() {
        window->resize(600, 400);
        window->show();
        // The lambda keeps the address of this object, so an ActionWindow must stay where it was
        // made.
        QObject::connect(snacks, &SnackBarHost::shown, [this](const QString &text, const QColor &background) {
            shown.append({text, background});
        });
    }
};

QCoro::Task<int> succeedWith(int value) { co_return value; }
// The co_return behind the throw is never reached, but it makes the function a coroutine. The
// error thus arises inside the task, where runAction can catch it, and not at the plain call.
QCoro::Task<int> failWith(ApiException error) { throw error; co_return 0; }
QCoro::Task<int> failWithOther() { throw 42; co_return 0; }

// Clicks the button with the key once the dialog is up.
void clickLater(QWidget *window, const QString &key) {
    // The button is looked up when the timer fires, not when it is set, so this may be called
    // before the dialog exists. If no widget has the key, nothing is clicked and the dialog stays
    // unanswered.
    QTimer::singleShot(0, window, [window, key] {
        if (auto *button = window->findChild<QWidget *>(key))
            QTest::mouseClick(button, Qt::LeftButton);
    });
}

} // namespace

TEST(RunAction, ShowsTheSuccessTextOnlyWhenGivenAndReturnsTheResult) {
    ActionWindow w;
    EXPECT_EQ(runTask(runAction<int>(w.page, [] { return succeedWith(7); })), 7);
    EXPECT_TRUE(w.shown.isEmpty());
    EXPECT_EQ(runTask(runAction<int>(w.page, [] { return succeedWith(8); }, "Saved")), 8);
    ASSERT_EQ(w.shown.size(), 1);
    EXPECT_EQ(w.shown[0].first, "Saved");
    // An invalid colour means that the success text names no background of its own, unlike the
    // failures in the next test.
    EXPECT_FALSE(w.shown[0].second.isValid());
}

TEST(RunAction, ShowsEveryFailureOnTheErrorColourAndReturnsNone) {
    const ApiException known(429, "too_fast", "slow down");
    const ApiException unknown(400, "no_such_code", "Service text");
    struct Case {
        std::function<QCoro::Task<int>()> operation;
        QString text;  // empty: any text
    };
    // A fresh widget has the default locale, as the page has, so the expected text is in the
    // language that the page will use.
    const QLocale locale = QWidget().locale();
    // A known code is shown in translation and an unknown one with the service's own text. The
    // thrown int offers neither, so only some text is required for it.
    const Case cases[] = {
        {[&] { return failWith(known); }, l10n::trError(locale, known)},
        {[&] { return failWith(unknown); }, QStringLiteral("Service text")},
        {[] { return failWithOther(); }, {}},
    };
    for (const Case &c : cases) {
        ActionWindow w;
        EXPECT_FALSE(runTask(runAction<int>(w.page, c.operation)).has_value());
        ASSERT_EQ(w.shown.size(), 1);
        EXPECT_FALSE(w.shown[0].first.isEmpty());
        if (!c.text.isEmpty())
            EXPECT_EQ(w.shown[0].first, c.text);
        EXPECT_EQ(w.shown[0].second, toolkit::Theme::current().color(toolkit::ColorRole::error));
    }
}

TEST(RunAction, AfterThePageClosedOnlyTheSuccessIsShown) {
    ActionWindow w;
    // Deletes the page while its action is still running, as when the user leaves early. The
    // success can still be shown because the snack bar host belongs to the window, not to the
    // page.
    auto slowSuccess = [&]() -> QCoro::Task<int> {
        delete w.page;
        co_return 1;
    };
    EXPECT_EQ(runTask(runAction<int>(w.page, slowSuccess, "Done")), 1);
    EXPECT_EQ(w.shown.size(), 1);

    // w.page now points to a deleted widget, so the second half needs a page of its own.
    auto *page = new QWidget(w.window.get());
    auto slowFailure = [&]() -> QCoro::Task<> {
        delete page;
        throw ApiException::network();
        co_return;
    };
    EXPECT_FALSE(runTask(runAction(page, slowFailure, "Done")));
    // The count is still 1, the success from before: the failure added no snack bar.
    EXPECT_EQ(w.shown.size(), 1);
}

TEST(ConfirmDialog, OnlyTheConfirmButtonAnswersTrue) {
    enum class Way { confirm, cancel, escape, backdrop };
    for (Way way : {Way::confirm, Way::cancel, Way::escape, Way::backdrop}) {
        ActionWindow w;
        auto task = confirmDialog(w.page, "Delete?", "Delete", true);
        switch (way) {
        case Way::confirm: clickLater(w.window.get(), "confirm-ok"); break;
        case Way::cancel: clickLater(w.window.get(), "confirm-cancel"); break;
        case Way::escape:
            // The key goes straight to the dialog's content, so the test does not depend on which
            // widget has the focus.
            QTimer::singleShot(0, w.window.get(), [&] { QTest::keyClick(w.overlays->topContent(), Qt::Key_Escape); });
            break;
        case Way::backdrop:
            // The point (2, 2) lies in the corner of the 600 by 400 window, beside the dialog, so
            // the click meets the host itself.
            QTimer::singleShot(0, w.window.get(), [&] { QTest::mouseClick(w.overlays, Qt::LeftButton, {}, QPoint(2, 2)); });
            break;
        }
        // The enum class has no text form, so a failure prints its number, from 0 for confirm to 3
        // for backdrop.
        EXPECT_EQ(runTask(std::move(task), 5s), way == Way::confirm) << static_cast<int>(way);
    }
}

TEST(ConfirmLogout, AsksWithTheKeysTextOnlyWhenKeysAreReadyAndSignsOutOnYes) {
    for (bool keysReady : {false, true}) {
        for (bool confirm : {false, true}) {
            ActionWindow w;
            FakeKitState state;
            state.keysReady = keysReady;
            KitState::setCurrent(&state);
            QString asked;
            // Queued ahead of the click, which closes the dialog: afterwards there would be no
            // content left to read the question from.
            QTimer::singleShot(0, w.window.get(), [&] {
                asked = w.overlays->topContent()->findChild<QLabel *>()->text();
            });
            clickLater(w.window.get(), confirm ? "confirm-ok" : "confirm-cancel");
            runTask(confirmLogout(w.page), 5s);
            // The current state is a plain pointer to a local object, so it is cleared before that
            // object goes out of scope.
            KitState::setCurrent(nullptr);
            EXPECT_EQ(asked, l10n::tr(w.page->locale(), keysReady ? "logout_confirm_keys" : "logout_confirm"));
            EXPECT_EQ(state.logouts, confirm ? 1 : 0);
        }
    }
}

TEST(IconMenuItem, ChoosingARowClosesTheMenuWithItsValue) {
    ActionWindow w;
    QWidget *keep = iconMenuItem(w.page, QStringLiteral("keep"), "star", "Keep");
    QWidget *remove = iconMenuItem(w.page, QStringLiteral("remove"), "delete", "Remove", true);
    auto task = showMenu(w.page, QPoint(10, 10), {keep, remove});
    // The row is also the timer's context, so the click is dropped if the row is deleted first.
    QTimer::singleShot(0, remove, [remove] { QTest::mouseClick(remove, Qt::LeftButton); });
    const auto chosen = runTask(std::move(task), 5s);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->toString(), "remove");
}
