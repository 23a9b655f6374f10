/*
 * Opens the sheets for picking an option and a language in a shown window, taps their rows by
 * object name and checks the task's result or the state that was changed. Taps are queued before
 * runTask, whose event loop delivers them. The last test stands apart and checks how a press
 * outside a text field affects its focus.
 */
#include "fake_kit_state.h"
#include "run_task.h"

#include "toolkit/overlay_host.h"
#include "widgets/keyboard_dismiss.h"
#include "widgets/language_picker.h"
#include "widgets/pick_choice.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

namespace {

// A window with an overlay host for the sheets; the window owns the host.
struct SheetWindow {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    toolkit::OverlayHost *host = new toolkit::OverlayHost(window.get());
    SheetWindow() {
        window->resize(500, 700);
        window->show();
    }
    void clickLater(const QString &key) {
        QTimer::singleShot(0, window.get(), [this, key] {
            // A failed ASSERT in here leaves only this lambda. It still names the missing key, so
            // the cause is known when the sheet then stays open.
            QWidget *row = window->findChild<QWidget *>(key);
            ASSERT_NE(row, nullptr) << key.toStdString();
            QTest::mouseClick(row, Qt::LeftButton);
        });
    }
};

QCoro::Task<std::optional<int>> pickNumber(QWidget *context, QList<int> options, int current) {
    // The key becomes the row's object name, so option 3 is found as "n-3".
    std::function<QString(const int &)> key = [](const int &n) { return QStringLiteral("n-%1").arg(n); };
    std::function<QString(const int &)> label = [](const int &n) { return QString::number(n); };
    return pickChoice<int>(context, options, current, key, label, "Number");
}

} // namespace

TEST(PickChoice, EndsWithTheTappedOptionOrNoneWhenDismissed) {
    SheetWindow w;
    w.clickLater("n-3");
    EXPECT_EQ(runTask(pickNumber(w.window.get(), {1, 2, 3}, 2), 5s), 3);

    // The row is looked up before runTask, so the sheet has to be built as soon as the task is
    // created.
    auto dismissed = pickNumber(w.window.get(), {5}, 5);
    QWidget *only = w.window->findChild<QWidget *>("n-5");
    ASSERT_NE(only, nullptr);
    EXPECT_TRUE(only->property("selected").toBool());  // the current option even when it is the only one
    // The point (3, 3) is in the window's corner, away from the sheet, so the click meets the host
    // and dismisses it.
    QTimer::singleShot(0, w.window.get(), [&] { QTest::mouseClick(w.host, Qt::LeftButton, {}, QPoint(3, 3)); });
    EXPECT_EQ(runTask(std::move(dismissed), 5s), std::nullopt);
}

TEST(LanguageSheet, ListsTheFourLanguagesAndSwitchesAtOnce) {
    FakeKitState state;
    state.language = "de";
    KitState::setCurrent(&state);
    SheetWindow w;
    auto task = showLanguageSheet(w.window.get());
    QStringList keys;
    for (const char *code : {"fr", "en", "de", "it"}) {
        QWidget *row = w.window->findChild<QWidget *>(QStringLiteral("lang-") + code);
        ASSERT_NE(row, nullptr) << code;
        keys << row->objectName();
        EXPECT_EQ(row->property("selected").toBool(), QString(code) == "de");
    }
    // The rows come in the table's order.
    QWidget *fr = w.window->findChild<QWidget *>("lang-fr");
    QWidget *it = w.window->findChild<QWidget *>("lang-it");
    EXPECT_LT(fr->y(), it->y());
    // Choosing the current language still closes the sheet.
    w.clickLater("lang-de");
    runTask(std::move(task), 5s);
    // No overlay is left open, and the language is still the one from before.
    EXPECT_EQ(w.host->depth(), 0);
    EXPECT_EQ(state.language, "de");

    // Created while the language is German and not rebuilt afterwards, so the new text checked at
    // the end shows that the link follows the change by itself.
    auto *link = new LanguageLink(w.window.get());
    auto *linkButton = link->findChild<QAbstractButton *>("language-link");
    EXPECT_EQ(linkButton->text(), "Deutsch");
    auto again = showLanguageSheet(w.window.get());
    w.clickLater("lang-it");
    runTask(std::move(again), 5s);
    EXPECT_EQ(state.language, "it");
    EXPECT_EQ(linkButton->text(), "Italiano");
    // Takes back the pointer to the local state before that is destroyed.
    KitState::setCurrent(nullptr);
}

TEST(KeyboardDismiss, APressOutsideTheFocusedFieldTakesItsFocus) {
    auto *content = new QWidget;
    auto *field = new QLineEdit(content);
    auto *blank = new QWidget(content);
    // The field covers the rows 0 to 29 and the blank area 40 to 139, so a click at the centre of
    // one cannot touch the other.
    field->setGeometry(0, 0, 200, 30);
    blank->setGeometry(0, 40, 200, 100);
    KeyboardDismiss app(content);
    app.resize(200, 150);
    app.show();
    // A widget has the keyboard focus only in an active window, so the window is activated and the
    // events are processed before the focus is checked.
    app.activateWindow();
    field->setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(field->hasFocus());
    QTest::mouseClick(field, Qt::LeftButton);
    EXPECT_TRUE(field->hasFocus());
    // A plain QWidget does not take the focus when clicked, so the field would keep it if
    // KeyboardDismiss did nothing.
    QTest::mouseClick(blank, Qt::LeftButton);
    EXPECT_FALSE(field->hasFocus());
}
