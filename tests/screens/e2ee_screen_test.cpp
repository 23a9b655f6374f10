// The encryption page, the device approval and the contact verification:
// their rules, and their flows with two and three computers of one account
// over the loopback service, driven by control keys.
#include "e2ee_screen_fixture.h"

#include "api/detached.h"
#include "crypto/pair_code.h"
#include "l10n/l10n.h"
#include "screens/encryption/approval_buttons.h"
#include "screens/encryption/contact_verification_page.h"
#include "screens/encryption/e2ee_page_parts.h"
#include "screens/encryption/encryption_rules.h"
#include "screens/encryption/user_verification_page.h"

#include <QClipboard>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>
#include <QToolButton>

#include <chrono>

using namespace std::chrono_literals;

Q_LOGGING_CATEGORY(lcTest, "velmora.tests.encryption")

namespace {

QString inEnglish(const char *key, const QString &name = {}) {
    return l10n::trLang(QStringLiteral("en"), QString::fromLatin1(key), {{QStringLiteral("name"), name}});
}

// What zbarimg reads in an image; empty when it reads nothing.
QString decodeQr(const QImage &image) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("qr.png"));
    if (!image.save(file))
        return {};
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), QStringLiteral("--raw"), file});
    zbar.waitForFinished(10000);
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

E2EEDevice device(qint64 id, bool isSigned, bool revoked = false, bool current = false) {
    E2EEDevice made;
    made.id = id;
    made.isSigned = isSigned;
    made.revoked = revoked;
    made.current = current;
    return made;
}

} // namespace

TEST(EncryptionPageRules, DevicesNeedingAttention) {
    const QList<E2EEDevice> devices{
        device(1, true, false, true),  // this one
        device(2, false),              // waits
        device(3, true),               // approved, holds
        device(4, true),               // approved, signature does not hold
        device(5, false, true),        // revoked
        device(6, true, true),         // revoked, invalid all the same
    };
    QList<qint64> listed;
    for (const E2EEDevice &each : devicesNeedingAttention(devices, {4, 6, 1}))
        listed.append(each.id);
    EXPECT_EQ(listed, (QList<qint64>{2, 4}));
    EXPECT_TRUE(devicesNeedingAttention(devices.mid(0, 1), {}).isEmpty());

    struct Case {
        const char *platform;
        bool invalid;
        const char *icon;
    };
    const Case icons[] = {{"web", false, "language"},  {"windows", false, "computer"}, {"macos", false, "computer"},
                          {"linux", false, "computer"}, {"android", false, "smartphone"}, {"", false, "smartphone"},
                          {"linux", true, "warning"}};
    for (const Case &c : icons) {
        E2EEDevice shown;
        shown.platform = QString::fromLatin1(c.platform);
        EXPECT_EQ(deviceIcon(shown, c.invalid), QString::fromLatin1(c.icon)) << c.platform;
    }
}

TEST(ApprovalButtonsRule, LayoutFollowsTheRoom) {
    struct Case {
        const char *name;
        int window;
        QList<qreal> needed;
        ApprovalLayout expected;
    };
    const Case cases[] = {
        {"wide: equal shares", 1200, {60, 50, 70}, ApprovalLayout::equalRow},
        {"the largest exactly a share", 1200, {120, 50, 70}, ApprovalLayout::equalRow},
        {"a share too small, the sum fits", 1200, {121, 50, 70}, ApprovalLayout::packedRow},
        {"the sum exactly the room", 1200, {200, 80, 80}, ApprovalLayout::packedRow},
        {"the sum over the room", 1200, {200, 80, 81}, ApprovalLayout::stack},
        {"narrow window", 400, {100, 90, 100}, ApprovalLayout::stack},
        {"two choices share by two", 1200, {180, 100}, ApprovalLayout::equalRow},
    };
    for (const Case &c : cases)
        EXPECT_EQ(approvalLayoutFor(approvalRoom(c.window), c.needed), c.expected) << c.name;
    EXPECT_EQ(approvalRoom(2000), 360);
    EXPECT_EQ(approvalRoom(400), 272);
}

TEST(ApprovalButtonsRule, ChoicesWithoutActionAreDisabledAndApproveOnlyWhenOffered) {
    ApprovalButtons withoutApproval({[] {}, [] {}, [] {}, false}, QStringLiteral("en"));
    EXPECT_EQ(withoutApproval.findChild<QAbstractButton *>(QStringLiteral("approval-approve")), nullptr);
    ApprovalButtons busy({{}, {}, {}, true}, QStringLiteral("en"));
    for (const char *key : {"approval-decline", "approval-later", "approval-approve"}) {
        auto *choice = busy.findChild<QAbstractButton *>(QString::fromLatin1(key));
        ASSERT_NE(choice, nullptr) << key;
        EXPECT_FALSE(choice->isEnabled()) << key;
    }
    EXPECT_EQ(busy.findChild<QAbstractButton *>(QStringLiteral("approval-approve"))->accessibleName(), inEnglish("e2ee_approve"));
}

// The steps pass on the timer's ticks; the third and the verdict wait for
// the check's answer.
TEST(ContactCheck, StepsFollowTheTimerAndTheAnswer) {
    const auto run = [](int answeredAfterTicks, std::optional<PeerCheckResult> result) {
        ContactCheckSteps steps;
        QList<int> seen;
        for (int tick = 1; tick <= 12; ++tick) {
            if (tick - 1 == answeredAfterTicks) {
                if (result)
                    steps.answered({*result, QStringLiteral("12345")});
                else
                    steps.erred();
            }
            const bool over = steps.tick();
            seen.append(steps.step());
            if (over)
                break;
        }
        return std::pair(steps, seen);
    };
    // Answered at once: the verdict at the third tick (1650 ms).
    auto [quick, quickSteps] = run(0, PeerCheckResult::ok);
    EXPECT_EQ(quickSteps, (QList<int>{1, 2, 3}));
    EXPECT_TRUE(quick.verdictShown());
    EXPECT_FALSE(quick.failed());
    // Answered after 5 s: steps 1 and 2, then nothing until the tick after the answer.
    auto [slow, slowSteps] = run(9, PeerCheckResult::firstSeen);
    EXPECT_EQ(slowSteps, (QList<int>{1, 2, 2, 2, 2, 2, 2, 2, 2, 3}));
    // A failed check ends the steps as an answer does.
    auto [failed, failedSteps] = run(1, std::nullopt);
    EXPECT_EQ(failedSteps.last(), 3);
    EXPECT_TRUE(failed.failed());
    EXPECT_EQ(failed.failedStep(), 0);

    struct Case {
        PeerCheckResult result;
        std::optional<int> failedStep;
        QList<StepLook> looks;
        const char *title;
    };
    using L = StepLook;
    const Case verdicts[] = {
        {PeerCheckResult::ok, std::nullopt, {L::passed, L::passed, L::passed}, "e2ee_verified_auto"},
        {PeerCheckResult::firstSeen, std::nullopt, {L::passed, L::passed, L::passed}, "e2ee_first_seen_title"},
        {PeerCheckResult::noKeys, 0, {L::failedHere, L::failedAfter, L::failedAfter}, "e2ee_verify_failed_title"},
        {PeerCheckResult::invalid, 1, {L::passed, L::failedHere, L::failedAfter}, "e2ee_invalid_title"},
        {PeerCheckResult::changed, 2, {L::passed, L::passed, L::failedHere}, "e2ee_keys_changed_title"},
    };
    for (const Case &c : verdicts) {
        auto [steps, seen] = run(0, c.result);
        EXPECT_EQ(steps.failedStep(), c.failedStep) << int(c.result);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(stepLook(steps, i), c.looks[i]) << int(c.result) << " step " << i;
        EXPECT_EQ(verdictText(steps, false).title, QString::fromLatin1(c.title)) << int(c.result);
    }
    EXPECT_EQ(verdictText(quick, true).title, u"e2ee_verified_by_you");

    // Before the verdict: the step in hand runs, those after it wait.
    ContactCheckSteps checking;
    checking.tick();
    EXPECT_EQ(stepLook(checking, 0), StepLook::passed);
    EXPECT_EQ(stepLook(checking, 1), StepLook::running);
    EXPECT_EQ(stepLook(checking, 2), StepLook::waiting);
    EXPECT_EQ(verdictText(checking, true).title, u"e2ee_checking");
}

TEST(SafetyNumberQr, CarriesTheDigitsWithoutBlanksAndReadsBack) {
    const QString number = QStringLiteral("12345 67890 12345 67890 12345 67890 12345 67890 12345 67890 12345 67890");
    EXPECT_EQ(safetyQr(number), QStringLiteral("quorel-safety:1:") + QString(number).remove(QLatin1Char(' ')));
    QrVerifyPage page(QStringLiteral("en"), QStringLiteral("Carol"), number);
    page.resize(420, 800);
    page.show();
    auto *code = page.findChild<QWidget *>(QStringLiteral("safety-qr"));
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->size(), QSize(240, 240));
    EXPECT_EQ(decodeQr(code->grab().toImage()), safetyQr(number));
}

// The second computer of the account waits; the first one approves it on
// its encryption page, after a code that does not belong to it, with the
// code typed as a person might (lower case, blanks for dashes).
TEST_F(EncryptionScreens, SecondComputerIsApprovedWithItsPairingCode) {
    accountWithKeys();
    auto second = secondComputer();
    const std::optional<QString> code = second->state().e2ee().pairCode();
    ASSERT_TRUE(code);
    ASSERT_NE(openPage(), nullptr);
    const std::optional<qint64> waiting = second->state().e2ee().deviceId();
    ASSERT_TRUE(waiting);
    const QString approve = QStringLiteral("device-approve-%1").arg(*waiting);
    ASSERT_NE(waitFor(approve), nullptr);
    click(approve);

    auto *approveButton = waitFor<QAbstractButton>(QStringLiteral("approval-approve"));
    ASSERT_NE(approveButton, nullptr);
    EXPECT_FALSE(approveButton->isEnabled()) << "no code typed yet";
    // A code of the right form that is not this device's: refused, the dialog stays.
    type(QStringLiteral("approve-code"), QStringLiteral("0000-0000-0000-0000"));
    click(QStringLiteral("approval-approve"));
    ASSERT_NE(waitFor(QStringLiteral("approve-wrong")), nullptr);
    EXPECT_EQ(second->state().e2ee().status(), E2EEStatus::waitingApproval);
    // Typing hides the refusal at once; a code with a U never enables approval.
    type(QStringLiteral("approve-code"), QStringLiteral("UUUU-0000-0000-0000"));
    EXPECT_EQ(find(QStringLiteral("approve-wrong")), nullptr);
    approveButton = waitFor<QAbstractButton>(QStringLiteral("approval-approve"));
    ASSERT_NE(approveButton, nullptr);
    EXPECT_FALSE(approveButton->isEnabled());

    QString typed = code->toLower();
    typed.replace(QLatin1Char('-'), QLatin1Char(' '));
    type(QStringLiteral("approve-code"), typed);
    click(QStringLiteral("approval-approve"));
    ASSERT_TRUE(waitUntil([&] { return second->state().e2ee().status() == E2EEStatus::ready; }));
    ASSERT_TRUE(waitUntil([&] { return find(approve) == nullptr && find(QStringLiteral("approve-code")) == nullptr; }));
    EXPECT_EQ(service.requestsTo(QStringLiteral("/api/e2ee/devices/%1/approve").arg(*waiting)).size(), 1u)
        << "a wrong code is refused here, before the service";
}

// Two more computers wait: one is put off and then declined, and is gone;
// the other, approved meanwhile, reads the account's keys.
TEST_F(EncryptionScreens, WaitingComputersArePutOffDeclinedOrApproved) {
    accountWithKeys();
    auto second = secondComputer();
    auto third = secondComputer();
    const qint64 secondId = *second->state().e2ee().deviceId();
    const qint64 thirdId = *third->state().e2ee().deviceId();
    ASSERT_NE(openPage(), nullptr);
    const QString approveThird = QStringLiteral("device-approve-%1").arg(thirdId);
    ASSERT_NE(waitFor(approveThird), nullptr);
    ASSERT_NE(waitFor(QStringLiteral("device-approve-%1").arg(secondId)), nullptr);

    click(approveThird);
    click(QStringLiteral("approval-later"));
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("approve-code")) == nullptr; }));
    EXPECT_EQ(third->state().e2ee().status(), E2EEStatus::waitingApproval);
    EXPECT_TRUE(service.requestsTo(QStringLiteral("/api/e2ee/devices/%1").arg(thirdId)).empty());

    // The page is busy until the dialog has closed.
    clickWhenEnabled(approveThird);
    click(QStringLiteral("approval-decline"));
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("device-%1").arg(thirdId)) == nullptr; }));
    EXPECT_EQ(find(QStringLiteral("confirm-ok")), nullptr) << "declining a waiting device asks nothing";
    ASSERT_NE(find(QStringLiteral("device-%1").arg(secondId)), nullptr);

    clickWhenEnabled(QStringLiteral("device-approve-%1").arg(secondId));
    type(QStringLiteral("approve-code"), QStringLiteral("quorel-pair:1:") + *second->state().e2ee().pairCode());
    click(QStringLiteral("approval-approve"));
    ASSERT_TRUE(waitUntil([&] { return second->state().e2ee().status() == E2EEStatus::ready; }));
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("device-%1").arg(secondId)) == nullptr; }));
    EXPECT_TRUE(state().e2ee().pendingDevices().isEmpty());
}

// A computer that waits, on an account that does not require encryption,
// reaches the page from the footer: its code shows there and the recovery
// key lets it in, where a wrong key is refused.
TEST_F(EncryptionScreens, WaitingComputerRecoversOnThePage) {
    const QString key = accountWithKeys();
    service.user(state().me()->id)["e2ee_required"] = false;
    runTask(state().logout());
    ASSERT_TRUE(waitUntil([&] { return path() == u"/login"; }));
    signIn();
    ASSERT_TRUE(waitUntil([&] { return path() == u"/" && state().e2ee().status() == E2EEStatus::waitingApproval; }))
        << path().toStdString();
    ASSERT_NE(openPage(), nullptr);
    auto *codeText = waitFor<QLabel>(QStringLiteral("pair-code-text"));
    ASSERT_NE(codeText, nullptr);
    EXPECT_EQ(codeText->text(), *state().e2ee().pairCode());
    EXPECT_EQ(decodeQr(find(QStringLiteral("pair-code-qr"))->grab().toImage()), pairQr(codeText->text()));
    ASSERT_NE(find(QStringLiteral("e2ee-reset")), nullptr);

    click(QStringLiteral("e2ee-use-recovery"));
    type(QStringLiteral("recovery-key-field"), QStringLiteral("KVR2-ABCD-EFGH-JKMN-PQRS-TVWX-YZ01-2345"));
    click(QStringLiteral("ask-ok"));
    ASSERT_TRUE(waitUntil([&] { return snack() == inEnglish("e2ee_recovery_wrong"); })) << snack().toStdString();
    click(QStringLiteral("e2ee-use-recovery"));
    type(QStringLiteral("recovery-key-field"), key);
    click(QStringLiteral("ask-ok"));
    ASSERT_TRUE(waitUntil([&] { return state().e2ee().status() == E2EEStatus::ready; }));
    ASSERT_NE(waitFor(QStringLiteral("e2ee-new-recovery")), nullptr) << "the page now shows the ready sections";
}

// On the page: a new recovery key behind the secret code and the password;
// then the keys reset, where a blank password ends the flow and the mailed
// code lets it through.
TEST_F(EncryptionScreens, NewRecoveryKeyAndKeyResetFromThePage) {
    const QString firstKey = accountWithKeys();
    ASSERT_NE(openPage(), nullptr);
    click(QStringLiteral("e2ee-new-recovery"));
    // No secret code yet: making one is the consent.
    type(QStringLiteral("codeField"), QStringLiteral("3816"));
    type(QStringLiteral("confirmField"), QStringLiteral("3816"));
    click(QStringLiteral("saveButton"));
    type(QStringLiteral("new-key-password"), password);
    click(QStringLiteral("ask-ok"));
    const QString secondKey = confirmRecoveryKey();
    EXPECT_TRUE(secondKey.startsWith(u"KVR2-"));
    EXPECT_NE(secondKey, firstKey);
    EXPECT_FALSE(state().recoveryKeyUnconfirmed()) << "the page leaves the mark alone";

    const QString reset = QStringLiteral("/api/e2ee/identity/reset");
    click(QStringLiteral("e2ee-reset"));
    click(QStringLiteral("confirm-ok"));
    type(QStringLiteral("ask-password"), QStringLiteral("   "));
    click(QStringLiteral("ask-ok"));
    QTest::qWait(50);
    EXPECT_TRUE(service.requestsTo(reset).empty());

    click(QStringLiteral("e2ee-reset"));
    click(QStringLiteral("confirm-ok"));
    type(QStringLiteral("ask-password"), password);
    click(QStringLiteral("ask-ok"));
    ASSERT_NE(waitFor(QStringLiteral("ask-code")), nullptr);
    type(QStringLiteral("ask-code"), service.lastMailTo(email)->code);
    click(QStringLiteral("ask-ok"));
    const QString thirdKey = confirmRecoveryKey();
    EXPECT_TRUE(thirdKey.startsWith(u"KVR2-"));
    EXPECT_NE(thirdKey, secondKey);
    EXPECT_EQ(service.requestsTo(reset).size(), 1u);
    EXPECT_EQ(state().e2ee().status(), E2EEStatus::ready);
}

// A recovery key copied from its dialog leaves the clipboard after 60 s,
// unless something else was copied meanwhile.
TEST_F(EncryptionScreens, CopiedRecoveryKeyLeavesTheClipboard) {
    newAccount(false);
    start();
    signIn();
    click(QStringLiteral("e2ee-setup-create"));
    auto *keyText = waitFor<QLabel>(QStringLiteral("recovery-key-text"));
    ASSERT_NE(keyText, nullptr);
    click(QStringLiteral("recovery-key-copy"));
    EXPECT_EQ(QApplication::clipboard()->text(), keyText->text());
    clock.advance(59s);
    EXPECT_EQ(QApplication::clipboard()->text(), keyText->text());
    clock.advance(1s);
    EXPECT_TRUE(QApplication::clipboard()->text().isEmpty());

    click(QStringLiteral("recovery-key-copy"));
    QApplication::clipboard()->setText(QStringLiteral("something else"));
    clock.advance(60s);
    EXPECT_EQ(QApplication::clipboard()->text(), u"something else");
}

// Alice checks Carol's keys: seen for the first time, then known, then
// verified by hand on the number page; when Carol's keys are made anew the
// check says they changed.
TEST_F(EncryptionScreens, ContactCheckTellsFirstSeenKnownVerifiedAndChanged) {
    const qint64 carolId = service.accounts().createAccount(QStringLiteral("carol@velmora.test"), QStringLiteral("carol"),
                                                            QStringLiteral("Carol"), password, 0);
    {
        OtherComputer carol(service, clock);
        runTask(carol.state().login(QStringLiteral("carol@velmora.test"), password, QString()));
        runTask(carol.state().activateE2EE());
    }
    accountWithKeys();
    const auto check = [&](const char *expectedTitle) {
        auto *page = new ContactVerificationPage(state(), carolId, QStringLiteral("Carol"));
        QPointer<ContactVerificationPage> shown(page);
        runDetached(showPage(root, page), lcTest(), "page: ");
        EXPECT_TRUE(waitUntil([&] { return shown && shown->steps().done(); }));
        clock.advance(550ms);
        clock.advance(550ms);
        EXPECT_FALSE(shown->steps().verdictShown());
        clock.advance(550ms);
        EXPECT_TRUE(shown->steps().verdictShown());
        const QString expected = inEnglish(expectedTitle, QStringLiteral("Carol"));
        EXPECT_TRUE(waitUntil([&] {
            auto *verdict = find<QLabel>(QStringLiteral("verify-verdict"));
            return verdict && verdict->text() == expected;
        })) << expectedTitle;
        return shown;
    };
    QPointer<ContactVerificationPage> page = check("e2ee_first_seen_title");
    toolkit::OverlayHost::finish(page, {});
    ASSERT_TRUE(waitUntil([&] { return toolkit::OverlayHost::of(root)->depth() == 0; }));
    page = check("e2ee_verified_auto");

    // On to the number page, where Carol is marked verified.
    click(QStringLiteral("verify-user"));
    click(QStringLiteral("verify-number"));
    auto *number = waitFor<QLabel>(QStringLiteral("safety-number"));
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->text().split(QLatin1Char(' ')).size(), 12);
    click(QStringLiteral("verify-mark"));
    ASSERT_TRUE(waitUntil([&] { return state().e2ee().isVerified(carolId); }));
    ASSERT_NE(waitFor(QStringLiteral("verify-unmark")), nullptr);
    // The check's page below follows the mark.
    ASSERT_TRUE(waitUntil([&] {
        auto *verdict = page ? page->findChild<QLabel *>(QStringLiteral("verify-verdict")) : nullptr;
        return verdict && verdict->text() == inEnglish("e2ee_verified_by_you", QStringLiteral("Carol"));
    }));
    toolkit::OverlayHost *host = toolkit::OverlayHost::of(root);
    while (host->depth() > 0)
        host->dismissTop();

    // Carol's keys are made anew on a new computer.
    {
        OtherComputer carol(service, clock);
        runTask(carol.state().login(QStringLiteral("carol@velmora.test"), password, QString()));
        const auto [challenge, method] = runTask(carol.state().e2ee().startReset(password));
        const QString code = service.lastMailTo(QStringLiteral("carol@velmora.test"))->code;
        runTask(carol.state().activateE2EE(true, challenge, code));
    }
    page = check("e2ee_keys_changed_title");
    EXPECT_TRUE(page->steps().failed());
    EXPECT_NE(find(QStringLiteral("verify-user")), nullptr) << "a changed key still has a safety number to compare";
}
