/*
 * Checks the rules behind the log-in, sign-up and terms screens on plain values, with no window
 * and no service. Free functions judge passwords, names, phone input and legal text, one call at a
 * time. LoginFlow and SignupFlow keep state between calls, so in their tests the order of
 * statements matters: a refusal, a sent code or a step back changes what the next call answers.
 * Problems and missing input come back as text keys, with nullopt for none.
 */
#include "screens/auth/login_flow.h"
#include "screens/auth/profile_rules.h"
#include "screens/auth/signup_flow.h"
#include "screens/terms/accept_sentence.h"
#include "screens/terms/legal_text.h"

#include <gtest/gtest.h>

// The checks of a new password pair, in their order.
TEST(ProfileRules, PasswordProblems) {
    // A password pair and the key expected for it; nullopt stands for an accepted pair.
    struct Case {
        QString password;
        QString confirmation;
        std::optional<QString> problem;
    };
    // Rows break several rules at once to fix the order. The first pair is also too short, yet
    // reports the mismatch. Nine letters fail on length before simplicity; with ten the length is
    // enough and only the simplicity check is left to refuse them.
    const Case cases[] = {
        {QStringLiteral("abc"), QStringLiteral("abd"), QStringLiteral("password_mismatch")},  // mismatch wins
        {QStringLiteral("aaaaaaaaa"), QStringLiteral("aaaaaaaaa"), QStringLiteral("password_rules")},
        {QStringLiteral("aaaaaaaaaa"), QStringLiteral("aaaaaaaaaa"), QStringLiteral("err_too_simple_password")},
        // Nine code points, eleven UTF-16 units: still too short.
        {QStringLiteral("aaaaaaa😀😀"), QStringLiteral("aaaaaaa😀😀"), QStringLiteral("password_rules")},
        {QStringLiteral("Gl4cier-Harbour-71"), QStringLiteral("Gl4cier-Harbour-71"), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(passwordProblem(c.password, c.confirmation), c.problem) << c.password.toStdString();
}

// usernameOk judges a finished name, while usernameInput filters what is being typed, so the
// second may return text that the first would still refuse as too short.
TEST(ProfileRules, UsernameForm) {
    EXPECT_TRUE(usernameOk(QStringLiteral("cafe.creme_1")));
    EXPECT_TRUE(usernameOk(QString(32, u'a')));
    EXPECT_FALSE(usernameOk(QStringLiteral("ab")));
    EXPECT_FALSE(usernameOk(QString(33, u'a')));
    EXPECT_FALSE(usernameOk(QStringLiteral("ann bee")));
    // In a regular expression a closing $ also matches just before a final line break, so a check
    // anchored that way would let this name through.
    EXPECT_FALSE(usernameOk(QStringLiteral("anna\n")));
    EXPECT_FALSE(usernameOk(QStringLiteral("anné")));
    // What the field lets in: the allowed characters, at most 32.
    EXPECT_EQ(usernameInput(QStringLiteral("an n@é.b_C9")), u"ann.b_C9");
    EXPECT_EQ(usernameInput(QString(40, u'x')).size(), 32);
    // A plus sign and spaces alone count as no number; once digits are there, the inner space is
    // kept.
    EXPECT_EQ(enteredPhone(QStringLiteral(" + ")), u"");
    EXPECT_EQ(enteredPhone(QStringLiteral("+41 79")), u"+41 79");
}

TEST(LoginFlow, MissingInputInOrder) {
    LoginFlow flow;
    // An address of spaces counts as empty, unlike a password of spaces.
    EXPECT_EQ(flow.missing({QStringLiteral("  "), QStringLiteral("pw"), {}, {}}, false), u"login_missing");
    EXPECT_EQ(flow.missing({QStringLiteral("a@b.ch"), QString(), {}, {}}, false), u"login_missing");
    // A password of spaces counts as entered.
    EXPECT_EQ(flow.missing({QStringLiteral("a@b.ch"), QStringLiteral("  "), {}, {}}, false), std::nullopt);
    // Before this refusal no code is asked for; from here on a blank one is reported.
    flow.refused(QStringLiteral("totp_required"), false);
    EXPECT_EQ(flow.missing({QStringLiteral("a@b.ch"), QStringLiteral("pw"), QStringLiteral(" "), {}}, false),
              u"login_code_missing");
    // A resend asks for a fresh code, so it must go through without one.
    EXPECT_EQ(flow.missing({QStringLiteral("a@b.ch"), QStringLiteral("pw"), {}, {}}, true), std::nullopt);
    // In recovery mode the recovery key is the second factor, so the code typed here does not make
    // up for its absence.
    flow.setRecoveryMode(true);
    EXPECT_EQ(flow.missing({QStringLiteral("a@b.ch"), QStringLiteral("pw"), QStringLiteral("123456"), {}}, false),
              u"login_recovery_missing");
    EXPECT_TRUE(flow.usesRecoveryKey());
}

TEST(LoginFlow, SecondFactorsShapeTheRequest) {
    // The same input goes into each request below; only the state of the flow decides where its
    // code ends up.
    const LoginFlow::Input input{QStringLiteral("a@b.ch"), QStringLiteral("pw"), QStringLiteral("123456"), {}};
    LoginFlow flow;
    // Nothing has demanded a second factor yet, so the typed code is left out of both fields.
    LoginFlow::Request first = flow.request(input, false);
    EXPECT_EQ(first.emailCode, u"");
    EXPECT_EQ(first.totpCode, std::nullopt);

    EXPECT_EQ(flow.refused(QStringLiteral("totp_required"), false), LoginFlow::Refusal::secondStep);
    EXPECT_EQ(flow.request(input, false).totpCode, u"123456");
    EXPECT_EQ(flow.refused(QStringLiteral("invalid_totp"), false), LoginFlow::Refusal::error);

    // A fresh flow, because the first one already carries a TOTP demand.
    LoginFlow mailed;
    EXPECT_EQ(mailed.refused(QStringLiteral("email_code_required"), false), LoginFlow::Refusal::secondStep);
    EXPECT_TRUE(mailed.emailCode());
    const LoginFlow::Request withCode = mailed.request(input, false);
    EXPECT_EQ(withCode.emailCode, u"123456");
    EXPECT_EQ(withCode.totpCode, std::nullopt);
    // A resend sends no code and, asked again, clears the field.
    EXPECT_EQ(mailed.request(input, true).emailCode, u"");
    // The same refusal key reads differently after a resend: it confirms the new code instead of
    // opening the second step.
    EXPECT_EQ(mailed.refused(QStringLiteral("email_code_required"), true), LoginFlow::Refusal::codeResent);
    // A later TOTP demand keeps the code e-mailed.
    mailed.refused(QStringLiteral("totp_required"), false);
    EXPECT_TRUE(mailed.emailCode());
}

TEST(SignupFlow, StepsAndBack) {
    SignupFlow flow;
    // The argument tells whether terms have to be accepted at all; without them the flow begins at
    // the e-mail step.
    EXPECT_EQ(flow.step(true), SignupFlow::Step::terms);
    EXPECT_EQ(flow.step(false), SignupFlow::Step::email);
    EXPECT_EQ(flow.back(false, false), SignupFlow::Back::toLogin);
    flow.acceptTerms();
    EXPECT_EQ(flow.step(true), SignupFlow::Step::email);

    flow.emailChanged(QStringLiteral("ann@example.org"));
    EXPECT_TRUE(flow.canSend(false));
    EXPECT_FALSE(flow.canSend(true));
    // The address is stored trimmed, so it compares equal to the one typed before.
    flow.codeSent(QStringLiteral(" ann@example.org "));
    EXPECT_EQ(flow.sentTo(), u"ann@example.org");
    EXPECT_TRUE(flow.canVerify(QStringLiteral("123456")));
    EXPECT_FALSE(flow.canVerify(QStringLiteral("12345")));
    // One character changed forgets the code; typing the address back does not bring it back.
    EXPECT_TRUE(flow.emailChanged(QStringLiteral("ann@example.or")));
    EXPECT_FALSE(flow.sentTo());
    // The result tells whether a sent code was dropped. The change before had already dropped it,
    // so this one returns false.
    EXPECT_FALSE(flow.emailChanged(QStringLiteral("ann@example.org")));
    EXPECT_FALSE(flow.sentTo());

    flow.codeSent(QStringLiteral("ann@example.org"));
    flow.setVerified(true);
    EXPECT_EQ(flow.step(true), SignupFlow::Step::profile);
    // A refused code takes back the verification but keeps the address, so another code can be
    // tried without a new mail.
    flow.codeRefused();
    EXPECT_EQ(flow.step(true), SignupFlow::Step::email);
    EXPECT_EQ(flow.sentTo(), u"ann@example.org");

    flow.setVerified(true);
    // With the first argument set, going back does nothing. Otherwise each call moves the flow one
    // stage: from profile to e-mail, forgetting the address, then to the terms, whose acceptance
    // is withdrawn, then out to the log-in.
    EXPECT_EQ(flow.back(true, true), SignupFlow::Back::nothing);
    EXPECT_EQ(flow.back(false, true), SignupFlow::Back::changeEmail);
    EXPECT_FALSE(flow.sentTo());
    EXPECT_EQ(flow.back(false, true), SignupFlow::Back::toTerms);
    EXPECT_EQ(flow.step(true), SignupFlow::Step::terms);
    EXPECT_EQ(flow.back(false, true), SignupFlow::Back::toLogin);
}

TEST(LegalText, PlainTextDecodesEntitiesLast) {
    // Entities are decoded once. Decoding the ampersand first and then reading the result again
    // would turn this text into a less-than sign.
    EXPECT_EQ(legalPlain(QStringLiteral("a&amp;lt;b")), u"a&lt;b");
    EXPECT_EQ(legalPlain(QStringLiteral("<i>x</i>&nbsp;&quot;y&quot; &#39;z&#39; &gt;")), u"x \"y\" 'z' >");
}

TEST(LegalText, SpansAndTheirTargets) {
    const QString base = QStringLiteral("https://svc.example");
    const auto spans = legalSpans(
        QStringLiteral("Read <b>this</b> and the <a href=\"/privacy\">policy</a>, <a href=\"/help/x\">help</a>, "
                       "<a href=\"https://o.example/p?q=1\">out</a>, <a href=\"mailto:dpo@svc.example\">mail</a>, "
                       "<a href=\"javascript:alert(1)\">js</a>, <a href=\"file:///etc/passwd\">file</a>."),
        base, QStringLiteral("de"));
    QStringList shown;
    for (const LegalSpan &span : spans)
        shown << span.text;
    EXPECT_EQ(shown.join(QString()), u"Read this and the policy, help, out, mail, js, file.");
    // Seven marked pieces with eight plain ones around them make 15, so the marked ones sit at the
    // odd indexes used below. A link with a refused scheme still keeps a span of its own.
    ASSERT_EQ(spans.size(), 15);
    EXPECT_EQ(spans[1].kind, LegalSpan::Kind::bold);
    EXPECT_EQ(spans[3].kind, LegalSpan::Kind::link);
    // A path naming a legal document opens by name inside the application. Another path of the
    // service is resolved against the base and gets the language added, while a foreign address
    // stays as written.
    EXPECT_EQ(spans[3].target.kind, LegalTarget::Kind::document);
    EXPECT_EQ(spans[3].target.document, u"privacy");
    EXPECT_EQ(spans[5].target.url, QUrl(QStringLiteral("https://svc.example/help/x?lang=de")));
    EXPECT_EQ(spans[7].target.url, QUrl(QStringLiteral("https://o.example/p?q=1")));
    EXPECT_EQ(spans[9].target.kind, LegalTarget::Kind::browser);
    // Other schemes show as text.
    EXPECT_EQ(spans[11].kind, LegalSpan::Kind::plain);
    EXPECT_EQ(spans[13].kind, LegalSpan::Kind::plain);
}

TEST(LegalText, OtherMarkupShowsPlain) {
    const QString base = QStringLiteral("https://svc.example");
    // Tags are looked for before entities are decoded, so escaped markup ends up as visible text
    // and never as bold.
    const auto escaped = legalSpans(QStringLiteral("&lt;b&gt;not bold&lt;/b&gt;"), base, QStringLiteral("fr"));
    ASSERT_EQ(escaped.size(), 1);
    EXPECT_EQ(escaped[0].kind, LegalSpan::Kind::plain);
    EXPECT_EQ(escaped[0].text, u"<b>not bold</b>");
    const auto others = legalSpans(
        QStringLiteral("<i>it</i> <a href='/terms'>single</a> <a href=\"/terms\" class=\"x\">more</a> <b>two\nlines</b>"),
        base, QStringLiteral("fr"));
    // Single quotes, an extra attribute or a line break inside the bold text keep a tag from being
    // recognised. Its text then joins the plain text around it in a single span.
    ASSERT_EQ(others.size(), 1);
    EXPECT_EQ(others[0].text, u"it single more two\nlines");
    // Rich text escapes everything the service wrote.
    const QString html = legalRichText(legalSpans(QStringLiteral("<b>&lt;img src=x&gt;</b>"), base, QStringLiteral("fr")),
                                       QStringLiteral("#123456"));
    // The span holds the decoded text, so building rich text has to escape it again, or the label
    // would treat it as an image element.
    EXPECT_FALSE(html.contains(u"<img"));
    EXPECT_TRUE(html.contains(u"&lt;img src=x&gt;"));
}

TEST(AcceptSentence, MarkersBecomeLinks) {
    const auto pieces = acceptPieces(QStringLiteral("I accept the {terms} and the {privacy}."));
    ASSERT_EQ(pieces.size(), 5);
    EXPECT_TRUE(pieces[1].link);
    // A link piece carries the name of its marker, not the words to show.
    EXPECT_EQ(pieces[1].text, u"terms");
    EXPECT_EQ(pieces[3].text, u"privacy");
    EXPECT_EQ(pieces[4].text, u".");
    // Within the sentence the English title starts in lower case; a German noun keeps its capital.
    EXPECT_EQ(acceptLinkText(QStringLiteral("Terms of use"), QStringLiteral("en")), u"terms of use");
    EXPECT_EQ(acceptLinkText(QStringLiteral("Nutzungsbedingungen"), QStringLiteral("de")), u"Nutzungsbedingungen");
    // The second argument counts against the height: 1000 is enough at 1.0 but not at 2.0, while
    // 560 still is at 1.0.
    EXPECT_TRUE(roomyHeight(1000, 1.0));
    EXPECT_FALSE(roomyHeight(1000, 2.0));
    EXPECT_TRUE(roomyHeight(560, 1.0));
}
