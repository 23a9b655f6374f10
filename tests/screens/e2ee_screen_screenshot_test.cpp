// The encryption page, the device approval, the contact check and the manual
// verification in the four languages, light and dark, at 420 and 1200
// logical pixels wide, saved under "screenshots/encryption_page/" in the
// build folder for review.
#include "build_paths.h"
#include "e2ee_screen_fixture.h"

#include "api/detached.h"
#include "layout_check.h"
#include "screens/encryption/contact_verification_page.h"
#include "screens/encryption/e2ee_page_parts.h"

#include <QDir>
#include <QLoggingCategory>

#include <chrono>

using namespace std::chrono_literals;

Q_LOGGING_CATEGORY(lcShots, "velmora.tests.encryption.shots")

class EncryptionPageScreenshots : public EncryptionScreens,
                                  public ::testing::WithParamInterface<std::tuple<const char *, bool, int>> {
protected:
    // Waits briefly and drains the event queue so that pending layout and painting are done before
    // the shot. The first arg() call fills %1 to %4 together and the second fills %5, giving names
    // such as page_ready_fr_dark_420.png. A bad layout fails the test without ending it, so the
    // later pages are still shot.
    void shoot(const QString &name) {
        QTest::qWait(30);
        QCoreApplication::processEvents();
        const QString file = QStringLiteral("%1/%2_%3_%4_%5.png").arg(folderName, name, language, theme).arg(width);
        EXPECT_TRUE(cleanLayout(window.get(), file)) << file.toStdString();
    }

    QString folderName = screenshotFolder(QStringLiteral("encryption_page"));
    QString language;
    QString theme;
    int width = 0;
};

// One walk through a single window: each shot needs the page or dialog the step before left open,
// so steps cannot be reordered freely. The waits between them are assertions because nothing after
// a missing page could work.
TEST_P(EncryptionPageScreenshots, EveryPage) {
    QDir().mkpath(folderName);
    const auto [lang, dark, w] = GetParam();
    language = QString::fromLatin1(lang);
    theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
    width = w;
    const qint64 carolId = service.accounts().createAccount(QStringLiteral("carol@velmora.test"), QStringLiteral("carol"),
                                                            QStringLiteral("Carol"), password, 0);
    {
        // Carol needs keys of her own for the contact check further down. Her computer is gone at
        // the end of this block, before the account under test is set up.
        OtherComputer carol(service, clock);
        runTask(carol.state().login(QStringLiteral("carol@velmora.test"), password, QString()));
        runTask(carol.state().activateE2EE());
    }
    accountWithKeys(language, w == 420 ? QSize(420, 860) : QSize(1200, 800));
    state().setThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
    // Kept alive for the whole test, so that there is a device waiting for approval. Its id is
    // part of the key of the approve button.
    auto second = secondComputer();
    const qint64 waiting = *second->state().e2ee().deviceId();

    // The list below tells of the waiting computer before the page covers it.
    ASSERT_NE(waitFor(QStringLiteral("e2ee-banner")), nullptr);
    QTest::qWait(100);
    // A narrow window lists the footer under the conversations, and there are none here.
    runDetached(openE2EEScreen(root, state()), lcShots(), "page: ");
    ASSERT_NE(waitFor(QStringLiteral("device-approve-%1").arg(waiting)), nullptr);
    shoot(QStringLiteral("page_ready"));
    click(QStringLiteral("info-e2ee_reset_info"));
    ASSERT_NE(waitFor(QStringLiteral("info-ok")), nullptr);
    shoot(QStringLiteral("reset_info"));
    click(QStringLiteral("info-ok"));
    click(QStringLiteral("device-approve-%1").arg(waiting));
    // The code has the right form, which enables the approve button, but is not this device's, so
    // the dialog stays open with the refusal.
    type(QStringLiteral("approve-code"), QStringLiteral("0000-0000-0000-0000"));
    click(QStringLiteral("approval-approve"));
    ASSERT_NE(waitFor(QStringLiteral("approve-wrong")), nullptr);
    shoot(QStringLiteral("approve_wrong_code"));
    click(QStringLiteral("approval-later"));
    toolkit::OverlayHost *host = toolkit::OverlayHost::of(root);
    // A depth of one means the dialog has closed and the encryption page alone is left, before the
    // next page goes on top.
    ASSERT_TRUE(waitUntil([&] { return host->depth() == 1; }));

    auto *page = new ContactVerificationPage(state(), carolId, QStringLiteral("Carol"));
    runDetached(showPage(root, page), lcShots(), "page: ");
    // The steps follow the fake clock, which has not moved yet, so the real wait inside shoot()
    // cannot carry the page past checking.
    shoot(QStringLiteral("contact_checking"));
    // The answer has to be in before the clock moves, because the third step and the verdict wait
    // for it. Then 1650 ms is three ticks of 550 ms, just enough to show the verdict.
    ASSERT_TRUE(waitUntil([&] { return page->steps().done(); }));
    clock.advance(1650ms);
    shoot(QStringLiteral("contact_verdict"));
    click(QStringLiteral("verify-user"));
    ASSERT_NE(waitFor(QStringLiteral("verify-number")), nullptr);
    shoot(QStringLiteral("user_verification"));
    click(QStringLiteral("verify-number"));
    ASSERT_NE(waitFor(QStringLiteral("verify-mark")), nullptr);
    shoot(QStringLiteral("number_page"));
    click(QStringLiteral("verify-mark"));
    ASSERT_NE(waitFor(QStringLiteral("verify-unmark")), nullptr);
    shoot(QStringLiteral("number_page_verified"));
    // Closes the number page to get back to the verification page below, which holds the button
    // for the QR page.
    host->dismissTop();
    ASSERT_NE(waitFor(QStringLiteral("verify-qr")), nullptr);
    click(QStringLiteral("verify-qr"));
    ASSERT_NE(waitFor(QStringLiteral("safety-qr")), nullptr);
    shoot(QStringLiteral("qr_page"));
}

// Four languages, two themes and two widths make 16 runs, each with its own file names.
INSTANTIATE_TEST_SUITE_P(Looks, EncryptionPageScreenshots,
                         ::testing::Combine(::testing::Values("fr", "en", "de", "it"), ::testing::Bool(),
                                            ::testing::Values(420, 1200)));
