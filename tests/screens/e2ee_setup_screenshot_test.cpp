// The encryption set-up gate's views and dialogs in the four languages,
// light and dark, at 420 and 1200 logical pixels wide, saved under
// "screenshots/encryption/" in the build folder for review.
#include "build_paths.h"
#include "e2ee_setup_fixture.h"
#include "layout_check.h"

#include <QDir>

// Walks one account through the gate in a single run, so each picture depends on the state the
// steps before it left behind. The test parameter fills the language, theme and width before the
// first shot, and shoot() puts them into the file name, which keeps the combinations from
// overwriting one another.
class EncryptionSetupScreenshots : public EncryptionSetupScreens,
                                   public ::testing::WithParamInterface<std::tuple<const char *, bool, int>> {
protected:
    void shoot(const QString &name) {
        // Lets the event loop run, so that pending layout and painting can take place before the
        // window is checked.
        QTest::qWait(30);
        QCoreApplication::processEvents();
        // For example, "keys" in English, dark, at 420 gives "keys_en_dark_420.png" in the folder.
        const QString file = QStringLiteral("%1/%2_%3_%4_%5.png").arg(folderName, name, language, theme).arg(width);
        EXPECT_TRUE(cleanLayout(window.get(), file)) << file.toStdString();
    }

    QString folderName = screenshotFolder(QStringLiteral("encryption"));
    QString language;
    QString theme;
    int width = 0;
};

TEST_P(EncryptionSetupScreenshots, EveryView) {
    QDir().mkpath(folderName);
    const auto [lang, dark, w] = GetParam();
    language = QString::fromLatin1(lang);
    theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
    width = w;
    // Must come before start(): the demand for a secret code is written to the preferences file,
    // and without it the secret code view would not follow the keys.
    const qint64 id = newAccount(true, language);
    start(language, {}, w == 420 ? QSize(420, 860) : QSize(1200, 800));
    state().setThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
    signIn();
    ASSERT_NE(waitFor(QStringLiteral("e2ee-setup-create")), nullptr);
    shoot(QStringLiteral("keys"));

    click(QStringLiteral("e2ee-setup-create"));
    auto *keyText = waitFor<QLabel>(QStringLiteral("recovery-key-text"));
    ASSERT_NE(keyText, nullptr);
    // Kept beyond this dialog, since the recovery at the end types the whole key.
    const QString key = keyText->text();
    type(QStringLiteral("recovery-key-confirm"), key.section(QLatin1Char('-'), -1));
    shoot(QStringLiteral("recovery_key"));
    click(QStringLiteral("recovery-key-done"));
    ASSERT_NE(waitFor(QStringLiteral("secret-code-setup")), nullptr);
    shoot(QStringLiteral("secret_code"));

    // Setting the mark again brings back the keys view although the code is still missing; with
    // keys already made, it offers to save a new recovery key.
    runTask(state().setRecoveryKeyUnconfirmed(true));
    ASSERT_NE(waitFor(QStringLiteral("e2ee-setup-save-key")), nullptr);
    shoot(QStringLiteral("save_key"));
    click(QStringLiteral("e2ee-setup-save-key"));
    ASSERT_NE(waitFor(QStringLiteral("new-key-password")), nullptr);
    shoot(QStringLiteral("new_key_password"));
    // Cancelling keeps the present recovery key, so the one read above still belongs to the
    // backup.
    click(QStringLiteral("ask-cancel"));
    // The unconfirmed key and the missing code each hold the gate, so both must be settled before
    // the path becomes "/".
    runTask(state().setRecoveryKeyUnconfirmed(false));
    runTask(state().setLockCode(QStringLiteral("3816")));
    ASSERT_TRUE(waitUntil([&] { return path() == u"/"; }));

    signInAgain();
    ASSERT_NE(waitFor(QStringLiteral("pair-code-qr")), nullptr);
    shoot(QStringLiteral("waiting"));
    click(QStringLiteral("e2ee-link-why"));
    ASSERT_NE(waitFor(QStringLiteral("info-ok")), nullptr);
    shoot(QStringLiteral("waiting_why"));
    click(QStringLiteral("info-ok"));
    click(QStringLiteral("e2ee-use-recovery"));
    ASSERT_NE(waitFor(QStringLiteral("recovery-key-field")), nullptr);
    shoot(QStringLiteral("recovery_enter"));
    click(QStringLiteral("ask-cancel"));

    // A backup without proof that it belongs to the account: the warning with its button to the team.
    service.e2eeAccounts().account(id).recovery->tag = QByteArray(32, 't');
    // The key typed here is the right one, so the refusal comes from the altered tag; a wrong key
    // would leave only a snack bar and no notice.
    click(QStringLiteral("e2ee-use-recovery"));
    type(QStringLiteral("recovery-key-field"), key);
    click(QStringLiteral("ask-ok"));
    ASSERT_NE(waitFor(QStringLiteral("notice-e2ee_unproven")), nullptr);
    // The same words come as a snack bar first, over whatever lies at the foot of the page.
    ASSERT_TRUE(waitUntil([&] { return !snack().isEmpty(); }));
    passSnackBars();
    shoot(QStringLiteral("waiting_unproven"));
}

// 4 languages × 2 themes × 2 widths make 16 runs of nine pictures. A width other than 420 gets the
// 1200 × 800 window, so a new one needs its own size in the test.
INSTANTIATE_TEST_SUITE_P(Looks, EncryptionSetupScreenshots,
                         ::testing::Combine(::testing::Values("fr", "en", "de", "it"), ::testing::Bool(),
                                            ::testing::Values(420, 1200)));
