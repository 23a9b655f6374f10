// Every mail the service sends is one line in its mailbox file, and the same
// mail for tests: the kind, the address and the code or link it carries.
#include "account_store.h"
#include "loopback_service.h"
#include "run_task.h"

#include "api/api_client.h"
#include "api/api_exception.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

const QString password = QStringLiteral("dora's password");

// Runs six requests in turn, each of which has to add exactly one mail, and then compares the
// whole file with the service's own list. The cases share one service, so later ones see the state
// that earlier ones left.
TEST(Mailbox, EachMailIsOneLineInTheFileWithItsKindAndWhatItCarries) {
    LoopbackService service;
    ASSERT_TRUE(service.listen());
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("mailbox.txt"));
    ASSERT_TRUE(service.mailbox().appendTo(file));
    const qint64 dora = service.accounts().createAccount(QStringLiteral("dora@velmora.test"), QStringLiteral("dora"),
                                                         QStringLiteral("Dora"), password, 0);
    // The sign-in case below relies on this: with the flag set, the right password is expected to
    // end in a mailed code and an error answer.
    service.user(dora)["login_email_code"] = true;
    // One client has no token, for the requests made before signing in; the other carries dora's
    // token for those made on her behalf.
    ApiClient stranger(service.baseUrl());
    ApiClient signedIn(service.baseUrl());
    signedIn.token = service.createToken(dora);
    // The link patterns escape this address, since its dots would otherwise match any character.
    // Their \1 repeats the captured code, so a link that ends in a different code than the mail's
    // own fails.
    const QString base = service.baseUrl();

    const struct {
        const char *kind;
        const char *to;
        std::function<void()> send;
        // What comes after "kind=<kind> ": a pattern for the code and link.
        QString carries;
    } cases[] = {
        {"signup-code", "New@Velmora.test",
         [&] { runTask(stranger.post(QStringLiteral("/api/auth/signup/start"), Json{{"email", " New@Velmora.test"}})); },
         QStringLiteral("code=\\d{6}")},
        {"signin-code", "dora@velmora.test",
         [&] {
             const Json body{{"email", "dora@velmora.test"}, {"password", password.toStdString()}};
             // The login is refused for now, yet the mail must have gone out, which the loop
             // checks after this returns.
             EXPECT_THROW(runTask(stranger.post(QStringLiteral("/api/auth/login"), body)), ApiException);
         },
         QStringLiteral("code=\\d{6}")},
        {"password-reset", "dora@velmora.test",
         [&] { runTask(stranger.post(QStringLiteral("/api/auth/password/forgot"), Json{{"email", "dora@velmora.test"}})); },
         QStringLiteral("code=(\\w+) link=") + QRegularExpression::escape(base) + QStringLiteral("/reset-password/\\1")},
        {"invitation", "friend@velmora.test",
         [&] {
             runTask(signedIn.post(QStringLiteral("/api/contacts/add-by-email"), Json{{"email", "friend@velmora.test"}}));
         },
         QStringLiteral("code=(\\w+) link=") + QRegularExpression::escape(base) + QStringLiteral("/invite/\\1")},
        {"email-change", "dora.new@velmora.test",
         [&] {
             const Json body{{"password", password.toStdString()}, {"new_email", "dora.new@velmora.test"}};
             runTask(signedIn.post(QStringLiteral("/api/me/email/start"), body));
         },
         QStringLiteral("code=\\d{6}")},
        {"key-reset-code", "dora@velmora.test",
         [&] { runTask(signedIn.post(QStringLiteral("/api/e2ee/identity/reset"), Json{{"password", password.toStdString()}})); },
         QStringLiteral("code=\\d{6}")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        const auto before = service.mails().size();
        c.send();
        // Several cases mail dora, so without this count a request that sent nothing would leave
        // the lookup below with an earlier case's mail.
        ASSERT_EQ(service.mails().size(), before + 1);
        const auto mail = service.lastMailTo(QString::fromLatin1(c.to));
        ASSERT_TRUE(mail);
        EXPECT_EQ(mail->kind, QLatin1String(c.kind));
        // Anchored at both ends, so nothing may follow the expected fields. A sign-up line has to
        // end in "kind=signup-code code=" and six digits, with no link after it.
        const QRegularExpression line(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ to=") +
                                      QRegularExpression::escape(QString::fromLatin1(c.to).toLower()) +
                                      QStringLiteral(" kind=") + QLatin1String(c.kind) + QLatin1Char(' ') + c.carries +
                                      QLatin1Char('$'));
        EXPECT_TRUE(line.match(mail->line()).hasMatch()) << mail->line().toStdString();
    }
    // The tests' codes are the mailed ones: the code of a mail signs up.
    const QString code = service.lastMailTo(QStringLiteral("new@velmora.test"))->code;
    EXPECT_EQ(service.accounts().lastCode(QStringLiteral("new@velmora.test"), QStringLiteral("signup")), code);

    // Read through a second handle while the service still holds the file open, which works
    // because every send flushes its line.
    QFile mailbox(file);
    ASSERT_TRUE(mailbox.open(QIODevice::ReadOnly));
    QStringList expected;
    for (const auto &mail : service.mails())
        expected << mail.line();
    // The join puts line breaks only between mails, so one more is added for the last line. The
    // comparison also proves the order and that nothing else was written.
    EXPECT_EQ(QString::fromUtf8(mailbox.readAll()), expected.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    // The mask keeps the read bits of group and others; an empty result means neither is set.
    EXPECT_EQ(mailbox.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
}

TEST(Mailbox, AnAccountKeepsTheLanguageChosenAtSignUp) {
    LoopbackService service;
    ASSERT_TRUE(service.listen());
    ApiClient client(service.baseUrl());
    const struct {
        const char *email;
        // Null stands for a sign-up that leaves the field out, and such an account is expected to
        // get "fr".
        Json locale;
        const char *kept;
    } cases[] = {{"anna@velmora.test", "de", "de"}, {"enzo@velmora.test", "it", "it"}, {"noel@velmora.test", nullptr, "fr"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.email);
        runTask(client.post(QStringLiteral("/api/auth/signup/start"), Json{{"email", c.email}}));
        Json finish{{"email", c.email},
                    {"code", service.lastMailTo(QString::fromLatin1(c.email))->code.toStdString()},
                    {"username", QString::fromLatin1(c.email).section(QLatin1Char('@'), 0, 0).toStdString()},
                    {"password", password.toStdString()}};
        if (!c.locale.is_null())
            finish["locale"] = c.locale;
        const Json answer = runTask(client.post(QStringLiteral("/api/auth/signup/finish"), finish));
        EXPECT_EQ(answer.at("user").at("locale"), c.kept);
        // A fresh client with the new token asks again, so the language is checked on the account
        // and not just in the sign-up answer.
        ApiClient signedIn(service.baseUrl());
        signedIn.token = QString::fromStdString(answer.at("token").get<std::string>());
        EXPECT_EQ(runTask(signedIn.get(QStringLiteral("/api/me"))).at("locale"), c.kept);
    }
}

}  // namespace
