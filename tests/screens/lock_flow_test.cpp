/*
 * Tests the dialogs that ask for the app code or the account password, the screen that locks the
 * app and the watch that closes locked chats. Each verification is a coroutine whose answer lands
 * in a Pending, while the test finds the open dialog, types into it and moves a fake clock. Time
 * passes only through that clock, so delays and waits take exact steps. A fake access object holds
 * the stored code, the failures and the locks, and the tests set or read it directly.
 */
#include "fake_clock.h"
#include "fake_lock_access.h"
#include "screens/lock/app_lock_screen.h"
#include "screens/lock/code_dialog.h"
#include "screens/lock/idle_watch.h"
#include "screens/lock/new_code_dialog.h"
#include "screens/lock/verify_identity.h"
#include "screens/lock/wait_text.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString en = QStringLiteral("en");

template <typename T>
T *child(QWidget *parent, const char *name) {
    auto *found = parent->findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Runs a verification and keeps its answer once it comes.
struct Pending {
    // Empty while the verification is still going on, which is different from an answer of false.
    std::optional<bool> answer;
    // The coroutine writes into this object when it resumes, so the Pending must outlive the run;
    // the tests declare it before the task.
    QCoro::Task<> run(QCoro::Task<bool> task) { answer = co_await std::move(task); }
};

// Handles pending events first so that a dialog about to open is there. The last one found is
// taken, because an earlier, closed dialog may still be a child of the same widget.
QDialog *openDialog(QWidget *context) {
    QCoreApplication::processEvents();
    const auto dialogs = context->findChildren<QDialog *>();
    return dialogs.isEmpty() ? nullptr : dialogs.last();
}

void type(QDialog *dialog, const char *field, const QString &text) {
    auto *edit = child<QLineEdit>(dialog, field);
    // Emptied first, so a second attempt does not add to the first. The keys then go through the
    // field's own input rules, which setText() would not fully test.
    edit->clear();
    QTest::keyClicks(edit, text);
}

class LockFlow : public ::testing::Test {
protected:
    FakeClock clock;
    // Built from the clock, so it has to be declared after it.
    FakeLockAccess access{clock};
    QWidget context;
};

} // namespace

TEST(WaitText, RoundsUpAtEachUnit) {
    using std::chrono::milliseconds;
    // Rounding up carries into the next unit: 59.2 s becomes 60 s and shows as 1 min, 61 s becomes
    // 2 min, and 3601 s becomes 61 min and so 2 h.
    const std::pair<milliseconds, const char *> cases[] = {
        {milliseconds(30000), "30 s"}, {milliseconds(1), "1 s"},     {milliseconds(59200), "1 min"},
        {milliseconds(61000), "2 min"}, {milliseconds(3600000), "1 h"}, {milliseconds(3601000), "2 h"},
    };
    for (const auto &[left, text] : cases)
        EXPECT_EQ(waitText(left), QString::fromLatin1(text)) << left.count();
}

TEST_F(LockFlow, WrongCodeThenRightCode) {
    Pending pending;
    auto task = pending.run(verifyIdentity(&context, access, clock, en));
    QDialog *dialog = openDialog(&context);
    ASSERT_NE(dialog, nullptr);

    type(dialog, "secretField", QStringLiteral("1357"));
    QTest::keyClick(child<QLineEdit>(dialog, "secretField"), Qt::Key_Return);
    QCoreApplication::processEvents();
    // After a wrong code the button stays disabled until the clock has moved on a second; only
    // then do the error and the emptied field appear.
    EXPECT_FALSE(child<QAbstractButton>(dialog, "submitButton")->isEnabled());
    clock.advance(std::chrono::seconds(1));
    EXPECT_TRUE(child<QLineEdit>(dialog, "secretField")->text().isEmpty());
    EXPECT_EQ(child<QLabel>(dialog, "errorLine")->text(), u"Incorrect code");
    // A wrong code does not settle the verification; the dialog stays open for another try.
    EXPECT_FALSE(pending.answer.has_value());

    // Letters and a 13th digit cannot be typed.
    type(dialog, "secretField", QStringLiteral("ab24681234567890"));
    // Of the 14 digits typed, the first twelve stay and the two letters leave no trace.
    EXPECT_EQ(child<QLineEdit>(dialog, "secretField")->text(), u"246812345678");
    type(dialog, "secretField", QStringLiteral("2468"));
    child<QAbstractButton>(dialog, "submitButton")->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(pending.answer, true);
}

TEST_F(LockFlow, WaitDisablesTheFieldAndCountsDown) {
    // With four failures already counted, the next wrong code is the fifth and starts a wait of 30
    // s, of which 29 s are left after one second.
    access.failures = 4;
    Pending pending;
    auto task = pending.run(verifyIdentity(&context, access, clock, en));
    QDialog *dialog = openDialog(&context);
    ASSERT_NE(dialog, nullptr);
    type(dialog, "secretField", QStringLiteral("1111"));
    child<QAbstractButton>(dialog, "submitButton")->click();
    QCoreApplication::processEvents();
    clock.advance(std::chrono::seconds(1));
    auto *field = child<QLineEdit>(dialog, "secretField");
    auto *error = child<QLabel>(dialog, "errorLine");
    EXPECT_FALSE(field->isEnabled());
    EXPECT_EQ(error->text(), u"Too many attempts. Try again in 29 s.");
    clock.advance(std::chrono::seconds(10));
    EXPECT_EQ(error->text(), u"Too many attempts. Try again in 19 s.");

    // The right code cannot go in during the wait, even through Enter.
    field->setText(QStringLiteral("2468"));
    // Calls submit() directly, because the disabled field and button would not pass the attempt
    // on.
    static_cast<CodeDialog *>(dialog)->submit();
    QCoreApplication::processEvents();
    EXPECT_FALSE(pending.answer.has_value());

    // 1 + 10 + 19 s complete the 30 s. The text set during the wait is still in the field, so
    // submitting it now succeeds.
    clock.advance(std::chrono::seconds(19));
    EXPECT_TRUE(field->isEnabled());
    static_cast<CodeDialog *>(dialog)->submit();
    QCoreApplication::processEvents();
    EXPECT_EQ(pending.answer, true);
}

TEST_F(LockFlow, VerificationWithoutACodeFailsClosed) {
    // Nothing under lock and no code: the user makes a code first, and
    // closing that dialog refuses.
    access.codeSet = false;
    access.appLockOn = false;
    Pending refused;
    auto declined = refused.run(verifyIdentity(&context, access, clock, en));
    QDialog *creating = openDialog(&context);
    ASSERT_NE(creating, nullptr);
    // The second field for repeating the code tells the dialog that creates a code from the one
    // that asks for it.
    EXPECT_NE(creating->findChild<QLineEdit *>(QStringLiteral("confirmField")), nullptr);
    creating->reject();
    QCoreApplication::processEvents();
    EXPECT_EQ(refused.answer, false);
    EXPECT_TRUE(access.storedCode.isEmpty());

    Pending open;
    auto first = open.run(verifyIdentity(&context, access, clock, en));
    creating = openDialog(&context);
    ASSERT_NE(creating, nullptr);
    type(creating, "codeField", QStringLiteral("2468"));
    type(creating, "confirmField", QStringLiteral("2468"));
    child<QAbstractButton>(creating, "saveButton")->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(open.answer, true);
    EXPECT_EQ(access.storedCode, u"2468");
    // Creating the code has changed the access object, so this puts it back to having none for the
    // next part.
    access.codeSet = false;

    // Under lock with no code known: the account password, never a free pass.
    access.appLockOn = true;
    Pending pending;
    auto second = pending.run(verifyIdentity(&context, access, clock, en));
    QDialog *dialog = openDialog(&context);
    ASSERT_NE(dialog, nullptr);
    // The field has the same name as the one for the code, but it accepts letters, since a
    // password is asked for.
    type(dialog, "secretField", QStringLiteral("wrong"));
    static_cast<CodeDialog *>(dialog)->submit();
    QCoreApplication::processEvents();
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(child<QLabel>(dialog, "errorLine")->text(), u"Incorrect password");
    type(dialog, "secretField", QStringLiteral("correct horse"));
    static_cast<CodeDialog *>(dialog)->submit();
    QCoreApplication::processEvents();
    EXPECT_EQ(pending.answer, true);

    // Closing the dialog refuses.
    Pending closed;
    auto third = closed.run(verifyIdentity(&context, access, clock, en));
    dialog = openDialog(&context);
    ASSERT_NE(dialog, nullptr);
    child<QAbstractButton>(dialog, "cancelButton")->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(closed.answer, false);
}

TEST_F(LockFlow, SensitiveActionWithoutACodeCreatesOne) {
    access.codeSet = false;
    Pending pending;
    auto task = pending.run(confirmSensitive(&context, access, clock, en));
    QDialog *dialog = openDialog(&context);
    ASSERT_NE(dialog, nullptr);
    // The checks run in a fixed order: "123" is also a simple sequence, yet its length is reported
    // first, and the comparison of the two fields comes last.
    const std::tuple<const char *, const char *, const char *> cases[] = {
        {"123", "123", "The code must have 4 to 12 digits"},
        {"1234", "1234", "Code too simple: avoid 1111, 1234 or 1212"},
        {"0000", "0000", "Code too simple: avoid 1111, 1234 or 1212"},
        {"2468", "2469", "The codes do not match"},
    };
    for (const auto &[code, confirmation, error] : cases) {
        type(dialog, "codeField", QString::fromLatin1(code));
        type(dialog, "confirmField", QString::fromLatin1(confirmation));
        child<QAbstractButton>(dialog, "saveButton")->click();
        EXPECT_EQ(child<QLabel>(dialog, "errorLine")->text(), QString::fromLatin1(error)) << code;
    }
    EXPECT_FALSE(pending.answer.has_value());
    // The code field still holds 2468 from the last case, so correcting the confirmation is
    // enough.
    type(dialog, "confirmField", QStringLiteral("2468"));
    QTest::keyClick(child<QLineEdit>(dialog, "confirmField"), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(pending.answer, true);
    EXPECT_EQ(access.storedCode, u"2468");
}

TEST_F(LockFlow, AppLockScreenUnlocksWithTheRightCode) {
    AppLockScreen screen(access, clock, en);
    screen.resize(400, 600);
    screen.show();
    QCoreApplication::processEvents();
    QDialog *dialog = openDialog(&screen);
    ASSERT_NE(dialog, nullptr) << "the screen asks by itself once shown";
    type(dialog, "secretField", QStringLiteral("2468"));
    static_cast<CodeDialog *>(dialog)->submit();
    QCoreApplication::processEvents();
    EXPECT_TRUE(access.appUnlocked);
}

TEST_F(LockFlow, IdleWatchClosesTheLocksAfterTwoQuietMinutes) {
    int idleRuns = 0;
    auto *content = new QLineEdit;
    // The callback counts its runs and closes the locks, as the watch itself only reports that the
    // time is up.
    LockedChatsIdleWatch watch(access, clock, [&] { ++idleRuns, access.closeLocks(); }, content);
    watch.show();

    access.openLocks();
    // The watch does not notice opened locks by itself; this call starts its count.
    watch.stateChanged();
    clock.advance(std::chrono::seconds(119));
    QTest::keyClick(content, Qt::Key_A);
    clock.advance(std::chrono::seconds(119));
    EXPECT_EQ(idleRuns, 0) << "a key press at 119 s moves the end to 239 s";
    QTest::mouseMove(content);
    // The clock now stands at 239 s, 120 s after the key press. Had the mouse move at 238 s
    // counted, the end would have moved to 358 s.
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(idleRuns, 1) << "moving without a button pressed is no activity";

    // A call going on when the count ends keeps them open for another count.
    access.openLocks();
    watch.stateChanged();
    access.call = true;
    // The count runs out during the call, so the callback is not run and a new full count begins;
    // it ends after the call and runs it.
    clock.advance(LockedChatsIdleWatch::idleLimit);
    EXPECT_EQ(idleRuns, 1);
    access.call = false;
    clock.advance(LockedChatsIdleWatch::idleLimit);
    EXPECT_EQ(idleRuns, 2);

    // Closed locks arm nothing.
    watch.stateChanged();
    // The last run has closed the locks, so this change of state must leave no timer waiting.
    EXPECT_EQ(clock.pendingTimers(), 0u);
}
