// The encryption set-up gate: which view it shows, the recovery key's
// confirmation, the pairing code's QR, and its flows over the loopback
// service with the real application state, driven by control keys.
#include "e2ee_setup_fixture.h"

#include "crypto/pair_code.h"
#include "l10n/l10n.h"
#include "screens/encryption/pair_code_view.h"
#include "screens/encryption/recovery_key_dialog.h"
#include "screens/encryption/setup_view.h"
#include "toolkit/back_dispatcher.h"
#include "widgets/pick_choice.h"

#include "e2ee_device_routes.h"

#include <QClipboard>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

QString inEnglish(const char *key) { return l10n::trLang(QStringLiteral("en"), QString::fromLatin1(key)); }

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

} // namespace

TEST(EncryptionSetupView, FirstMatchingViewWins) {
    using S = E2EEStatus;
    struct Case {
        const char *name;
        SetupFacts facts;
        SetupView expected;
    };
    const Case cases[] = {
        {"onboarding", {true, true, true, S::notActivated}, SetupView::onboarding},
        {"onboarding with unknown status", {true, false, false, S::unknown}, SetupView::onboarding},
        {"onboarding while waiting for approval", {true, true, false, S::waitingApproval}, SetupView::waiting},
        {"only the code is missing", {false, false, true, S::ready}, SetupView::secretCode},
        {"code missing, encryption not required", {false, false, true, S::notActivated}, SetupView::secretCode},
        {"keys and code missing: keys first", {false, true, true, S::notActivated}, SetupView::keys},
        {"waiting for approval", {false, true, false, S::waitingApproval}, SetupView::waiting},
        {"waiting, code missing too", {false, true, true, S::waitingApproval}, SetupView::waiting},
        {"ready with the recovery key unconfirmed", {false, true, false, S::ready}, SetupView::keys},
        {"unknown status while a gate holds", {false, true, false, S::unknown}, SetupView::keys},
    };
    for (const Case &c : cases)
        EXPECT_EQ(setupViewFor(c.facts), c.expected) << c.name;
}

TEST(EncryptionSetupRecoveryKey, OnlyTheLastGroupConfirms) {
    const QString key = QStringLiteral("KVR2-AB12-CD34-EF56-GH78-JK90-MN12-PQ34");
    struct Case {
        const char *typed;
        bool confirms;
    };
    const Case cases[] = {
        {"PQ34", true}, {"pq34", true}, {"  Pq34 ", true}, {"KVR2", false}, {"MN12", false},
        {"PQ3", false}, {"PQ345", false}, {"", false}, {"MN12-PQ34", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(confirmsRecoveryKey(key, QString::fromLatin1(c.typed)), c.confirms) << c.typed;
    EXPECT_FALSE(confirmsRecoveryKey(QStringLiteral("KVR2-"), QString()));
}

// The pairing code view's QR carries the prefix and the code with its
// dashes, and reads back at the size the set-up screen draws it.
TEST(EncryptionSetupQr, PairingCodeReadsBack) {
    const QString code = QStringLiteral("0410-6105-0R3G-G28A");
    PairCodeView view(code, {}, 150, QStringLiteral("en"));
    auto *qr = view.findChild<QWidget *>(QStringLiteral("pair-code-qr"));
    ASSERT_NE(qr, nullptr);
    EXPECT_EQ(qr->size(), QSize(170, 170)) << "150 px of code on a panel adding 10 px a side";
    EXPECT_EQ(decodeQr(qr->grab().toImage()), u"quorel-pair:1:0410-6105-0R3G-G28A");
    EXPECT_EQ(view.findChild<QLabel *>(QStringLiteral("pair-code-text"))->text(), code);
}

// A new account makes its keys, must confirm the recovery key before the
// gate lets it on, then chooses its secret code; the router then leaves.
TEST_F(EncryptionSetupScreens, NewAccountCreatesKeysConfirmsTheKeyAndChoosesItsCode) {
    const qint64 id = newAccount(true);
    start();
    signIn();
    ASSERT_TRUE(waitUntil([&] { return path() == u"/setup-encryption" && view() == SetupView::keys; }))
        << path().toStdString();
    EXPECT_EQ(find(QStringLiteral("e2ee-setup-save-key")), nullptr);
    // Going back leaves nothing.
    toolkit::BackDispatcher::of(root).dispatch();
    EXPECT_EQ(path(), u"/setup-encryption");

    click(QStringLiteral("e2ee-setup-create"));
    auto *keyText = waitFor<QLabel>(QStringLiteral("recovery-key-text"));
    ASSERT_NE(keyText, nullptr);
    const QString key = keyText->text();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^KVR2(-[0-9A-HJKMNP-TV-Z]{4}){7}$")).match(key).hasMatch()) << key.toStdString();
    EXPECT_EQ(state().e2ee().status(), E2EEStatus::ready);
    EXPECT_TRUE(state().recoveryKeyUnconfirmed()) << "the mark holds until the key is confirmed";
    EXPECT_TRUE(state().needsE2EESetup());

    // Nothing but the retyped last group closes the dialog.
    auto *done = find<QAbstractButton>(QStringLiteral("recovery-key-done"));
    EXPECT_FALSE(done->isEnabled());
    QTest::keyClick(toolkit::OverlayHost::of(root), Qt::Key_Escape);
    toolkit::BackDispatcher::of(root).dispatch();
    ASSERT_NE(find(QStringLiteral("recovery-key-text")), nullptr);
    type(QStringLiteral("recovery-key-confirm"), key.section(QLatin1Char('-'), 0, 0));
    EXPECT_FALSE(done->isEnabled());
    click(QStringLiteral("recovery-key-copy"));
    EXPECT_EQ(QApplication::clipboard()->text(), key);
    type(QStringLiteral("recovery-key-confirm"), QLatin1Char(' ') + key.section(QLatin1Char('-'), -1).toLower());
    click(QStringLiteral("recovery-key-done"));

    ASSERT_TRUE(waitUntil([&] { return view() == SetupView::secretCode; }));
    EXPECT_FALSE(state().recoveryKeyUnconfirmed());
    EXPECT_EQ(path(), u"/setup-encryption");
    EXPECT_EQ(service.requestsTo(QStringLiteral("/api/e2ee/identity")).size(), 1u);

    click(QStringLiteral("secret-code-setup"));
    type(QStringLiteral("codeField"), QStringLiteral("3816"));
    type(QStringLiteral("confirmField"), QStringLiteral("3816"));
    click(QStringLiteral("saveButton"));
    ASSERT_TRUE(waitUntil([&] { return path() == u"/"; })) << path().toStdString();
    EXPECT_TRUE(state().hasLockCode());
    EXPECT_EQ(state().me()->id, id);
}

// Keys whose recovery key was never confirmed keep the gate after a restart;
// it then offers a new recovery key behind the account password.
TEST_F(EncryptionSetupScreens, UnconfirmedRecoveryKeyIsReplacedAfterARestart) {
    newAccount(false);
    start();
    signIn();
    click(QStringLiteral("e2ee-setup-create"));
    ASSERT_NE(waitFor(QStringLiteral("recovery-key-text")), nullptr);
    // The application closes while the key shows.
    restart();
    ASSERT_TRUE(waitUntil([&] { return path() == u"/setup-encryption" && view() == SetupView::keys; }));
    ASSERT_NE(waitFor(QStringLiteral("e2ee-setup-save-key")), nullptr);
    EXPECT_EQ(find(QStringLiteral("e2ee-setup-create")), nullptr);
    EXPECT_EQ(state().e2ee().status(), E2EEStatus::ready);
    const QString recovery = QStringLiteral("/api/e2ee/recovery");

    // Cancelled: nothing is asked of the service.
    click(QStringLiteral("e2ee-setup-save-key"));
    ASSERT_NE(waitFor(QStringLiteral("new-key-password")), nullptr);
    click(QStringLiteral("ask-cancel"));
    QTest::qWait(50);
    EXPECT_TRUE(service.requestsTo(recovery).empty());
    EXPECT_TRUE(find<QAbstractButton>(QStringLiteral("e2ee-setup-save-key"))->isEnabled());

    // A wrong password: the refusal shows, the gate stays.
    click(QStringLiteral("e2ee-setup-save-key"));
    type(QStringLiteral("new-key-password"), QStringLiteral("not-my-password"));
    click(QStringLiteral("ask-ok"));
    ASSERT_TRUE(waitUntil([&] { return !snack().isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("e2ee-setup-save-key")) &&
                                       find<QAbstractButton>(QStringLiteral("e2ee-setup-save-key"))->isEnabled(); }));
    EXPECT_EQ(find(QStringLiteral("recovery-key-text")), nullptr);
    EXPECT_TRUE(state().recoveryKeyUnconfirmed());

    click(QStringLiteral("e2ee-setup-save-key"));
    type(QStringLiteral("new-key-password"), password);
    click(QStringLiteral("ask-ok"));
    const QString key = confirmRecoveryKey();
    EXPECT_TRUE(key.startsWith(u"KVR2-"));
    ASSERT_TRUE(waitUntil([&] { return path() == u"/"; })) << path().toStdString();
    EXPECT_FALSE(state().recoveryKeyUnconfirmed());
    EXPECT_EQ(service.requestsTo(recovery).size(), 2u);
}

// Signed in again, this device waits for an approval: it shows its pairing
// code as text and as a QR that reads back, and the recovery key lets it in
// where a wrong key is refused.
TEST_F(EncryptionSetupScreens, WaitingDeviceShowsItsCodeAndRecovers) {
    newAccount(false);
    const QString key = makeKeysThenSignInAgain();

    const std::optional<QString> code = state().e2ee().pairCode();
    ASSERT_TRUE(code);
    auto *codeText = waitFor<QLabel>(QStringLiteral("pair-code-text"));
    ASSERT_NE(codeText, nullptr);
    EXPECT_EQ(codeText->text(), *code);
    QWidget *qr = find(QStringLiteral("pair-code-qr"));
    ASSERT_NE(qr, nullptr);
    EXPECT_EQ(decodeQr(qr->grab().toImage()), pairQr(*code));
    EXPECT_EQ(find(QStringLiteral("notice-e2ee_unproven")), nullptr);

    click(QStringLiteral("e2ee-use-recovery"));
    click(QStringLiteral("ask-cancel"));
    click(QStringLiteral("e2ee-use-recovery"));
    type(QStringLiteral("recovery-key-field"), QStringLiteral("KVR2-ABCD-EFGH-JKMN-PQRS-TVWX-YZ01-2345"));
    click(QStringLiteral("ask-ok"));
    ASSERT_TRUE(waitUntil([&] { return snack() == inEnglish("e2ee_recovery_wrong"); })) << snack().toStdString();
    EXPECT_EQ(view(), SetupView::waiting);

    click(QStringLiteral("e2ee-use-recovery"));
    type(QStringLiteral("recovery-key-field"), key);
    click(QStringLiteral("ask-ok"));
    ASSERT_TRUE(waitUntil([&] { return path() == u"/"; })) << path().toStdString() << " " << snack().toStdString();
    EXPECT_EQ(state().e2ee().status(), E2EEStatus::ready);
}

// A recovery backup without proof that it belongs to the account is refused:
// the waiting device warns of it, and the warning's button opens the contact
// form on the subject of keys.
TEST_F(EncryptionSetupScreens, AnUnprovenBackupWarnsAndOffersTheTeamOnKeys) {
    const qint64 id = newAccount(false);
    const QString key = makeKeysThenSignInAgain();
    service.e2eeAccounts().account(id).recovery->tag = QByteArray(32, 't');

    click(QStringLiteral("e2ee-use-recovery"));
    type(QStringLiteral("recovery-key-field"), key);
    click(QStringLiteral("ask-ok"));
    QWidget *notice = waitFor(QStringLiteral("notice-e2ee_unproven"));
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(view(), SetupView::waiting);
    auto *contact = notice->findChild<QAbstractButton *>(QStringLiteral("e2ee-contact-team"));
    ASSERT_NE(contact, nullptr);
    EXPECT_EQ(contact->text(), inEnglish("contact_team"));

    click(QStringLiteral("e2ee-contact-team"));
    auto *subject = waitFor<ChoiceTile>(QStringLiteral("contact-subject"));
    ASSERT_NE(subject, nullptr);
    EXPECT_EQ(subject->accessibleDescription(), inEnglish("contact_subject_keys"));
}
