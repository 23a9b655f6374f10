// Every onboarding step in the four languages, light and dark, at 420 and
// 1200 logical pixels wide, saved under the build folder's
// "screenshots/onboarding/" for review.
#include "build_paths.h"
#include "onboarding_fixture.h"
#include "layout_check.h"

#include <QDir>
#include <QTextEdit>

class OnboardingScreenshots : public OnboardingScreens,
                              public ::testing::WithParamInterface<std::tuple<const char *, bool, int>> {
protected:
    // Waits 30 ms and drains the event queue so that pending repaints and layout work are done
    // before the picture. The first arg call fills %1 to %3 in one pass and the second fills %4,
    // giving a name such as "keys_error_fr_dark_420.png". A layout fault is only an EXPECT, so the
    // remaining steps are still shot.
    void shoot(const QString &name) {
        QTest::qWait(30);
        QCoreApplication::processEvents();
        const QString file = (screenshotFolder(QStringLiteral("onboarding")) + QStringLiteral("/%1_%2_%3_%4.png")).arg(name, language, theme).arg(width);
        EXPECT_TRUE(cleanLayout(window.get(), file)) << file.toStdString();
    }

    QString language;
    QString theme;
    int width = 0;
};

TEST_P(OnboardingScreenshots, EveryStep) {
    // Succeeds when the folder is already there, so each run can call it.
    QDir().mkpath(screenshotFolder(QStringLiteral("onboarding")));
    const auto [lang, dark, w] = GetParam();
    language = QString::fromLatin1(lang);
    theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
    width = w;
    start(language, dark);
    signUp(3);
    // The new account speaks the language of the run.
    runTask(state().setLocale(language));
    state().prefs().setBool(QStringLiteral("onboarding_passkey"), true);
    // The first try to make the keys is slow, then refused.
    LoopbackService::Fault slowRefusal;
    slowRefusal.method = "POST";
    slowRefusal.path = QStringLiteral("/api/e2ee/identity");
    slowRefusal.response = ServiceResponse::error(503, QStringLiteral("unavailable"), QStringLiteral("Try later"));
    // Without the delay the busy state could be over before waitUntil sees it; 300 ms also
    // outlasts the 30 ms that shoot waits.
    slowRefusal.delay = std::chrono::milliseconds(300);
    service.injectFault(slowRefusal);
    // Only 420 picks the narrow window; another width in the list would still get 1200 by 800
    // while its file name carries its own number.
    showPage(w == 420 ? QSize(420, 860) : QSize(1200, 800));

    ASSERT_TRUE(waitForStep(QStringLiteral("onb-step-keys")));
    ASSERT_TRUE(waitUntil([&] { return page->busy(); }));
    shoot(QStringLiteral("keys_making"));
    ASSERT_NE(waitFor(QStringLiteral("onb-retry")), nullptr);
    shoot(QStringLiteral("keys_error"));
    // The second try has to succeed, since the recovery key is awaited next.
    click(QStringLiteral("onb-retry"));
    auto *key = waitFor<QTextEdit>(QStringLiteral("onb-recovery-key"));
    ASSERT_NE(key, nullptr);
    shoot(QStringLiteral("keys"));
    // Section -1 is the text after the last dash: a key "AB-CD-EF" would be confirmed with "EF".
    type(QStringLiteral("onb-recovery-last"), key->toPlainText().section(QLatin1Char('-'), -1));
    click(QStringLiteral("onb-recovery-copy"));
    shoot(QStringLiteral("keys_confirmed"));
    click(QStringLiteral("onb-recovery-done"));

    ASSERT_TRUE(waitForStep(QStringLiteral("onb-step-code")));
    type(QStringLiteral("onb-code"), QStringLiteral("2580"));
    // Differs from the first code in its last digit to bring up the mismatch error; afterwards
    // only this field is typed again.
    type(QStringLiteral("onb-code-again"), QStringLiteral("2581"));
    click(QStringLiteral("onb-app-lock"));
    click(QStringLiteral("onb-code-continue"));
    shoot(QStringLiteral("code_error"));
    type(QStringLiteral("onb-code-again"), QStringLiteral("2580"));
    click(QStringLiteral("onb-code-continue"));

    ASSERT_TRUE(waitForStep(QStringLiteral("onb-step-passkey")));
    shoot(QStringLiteral("passkey"));
    click(QStringLiteral("onb-later"));

    ASSERT_TRUE(waitForStep(QStringLiteral("onb-step-totp")));
    ASSERT_NE(waitFor(QStringLiteral("onb-totp-qr")), nullptr);
    // Five digits, one short of the usual six-digit code, so the picture shows a partly filled
    // field.
    type(QStringLiteral("onb-totp"), QStringLiteral("12345"));
    shoot(QStringLiteral("totp"));
}

// Four languages, two themes and two widths make 16 runs of seven pictures, 112 in all.
INSTANTIATE_TEST_SUITE_P(Looks, OnboardingScreenshots,
                         ::testing::Combine(::testing::Values("fr", "en", "de", "it"), ::testing::Bool(),
                                            ::testing::Values(420, 1200)));
