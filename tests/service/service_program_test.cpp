// The loopback service as a person runs it: what it prints at start, demo
// accounts that sign in, mails on its console and in its mailbox, and a data
// folder that keeps accounts, sessions and conversations across a restart.
#include "build_paths.h"
#include "run_task.h"

#include "api/api_client.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Demo {
    QString email;
    QString password;
};

// One run of the program, with what it printed.
class ServiceProgram {
public:
    // Starts the program and turns its four start lines into baseUrl, mailbox and demoAccounts. A
    // constructor cannot use gtest's ASSERT macros, so failed checks are recorded with EXPECT and
    // demoAccounts may stay short; the tests check its size before they index it.
    explicit ServiceProgram(const QStringList &arguments) {
        // Port 0 lets the system pick a free port, so runs do not collide; the real one is read
        // from the first line.
        _process.start(inBuildFolder(QStringLiteral(LOOPBACK_SERVICE_PROGRAM)), QStringList{QStringLiteral("--port"), QStringLiteral("0")} + arguments);
        // Ends at the second demo line, or early when the program has exited, so a failed start
        // does not use up the whole wait.
        EXPECT_TRUE(waitUntil([&] {
            _output += _process.readAllStandardOutput();
            return _output.count("Demo account: ") == 2 || _process.state() == QProcess::NotRunning;
        })) << _output.toStdString();
        const auto lines = QString::fromUtf8(_output).split(QLatin1Char('\n'));
        static const QRegularExpression listening(QStringLiteral("^Loopback service listening on (http://127\\.0\\.0\\.1:\\d+)$"));
        static const QRegularExpression demo(QStringLiteral("^Demo account: (\\S+) password: (\\S+)$"));
        EXPECT_GE(lines.size(), 4);
        if (lines.size() < 4)
            return;
        const auto address = listening.match(lines[0]);
        EXPECT_TRUE(address.hasMatch()) << lines[0].toStdString();
        baseUrl = address.captured(1);
        EXPECT_TRUE(lines[1].startsWith(QLatin1String("Mailbox: "))) << lines[1].toStdString();
        // Drops the nine characters of "Mailbox: ".
        mailbox = lines[1].mid(9);
        for (const QString &line : lines.mid(2, 2)) {
            const auto account = demo.match(line);
            EXPECT_TRUE(account.hasMatch()) << line.toStdString();
            demoAccounts.push_back(Demo{account.captured(1), account.captured(2)});
        }
    }

    // Gives the program up to five seconds to end, so that a second run on the same data folder
    // does not normally overlap with it.
    ~ServiceProgram() {
        _process.terminate();
        _process.waitForFinished(5000);
    }

    // What it printed after its start lines, waiting for the text to come.
    QString consoleAfterStart(const QString &awaited) {
        // Adds to the output the constructor has begun, so text that arrived early is still there.
        // A timeout is not reported here; the caller's comparison shows it.
        waitUntil([&] {
            _output += _process.readAllStandardOutput();
            return _output.contains(awaited.toUtf8());
        });
        // Fields 0 to 3 are the start lines, so the console text begins at field 4.
        return QString::fromUtf8(_output).section(QLatin1Char('\n'), 4);
    }

    QString baseUrl;
    QString mailbox;
    std::vector<Demo> demoAccounts;

private:
    QProcess _process;
    QByteArray _output;
};

Json signIn(const QString &baseUrl, const QString &email, const QString &password) {
    ApiClient client(baseUrl);
    const Json body{{"email", email.toStdString()}, {"password", password.toStdString()}, {"device_name", "Linux"}};
    return runTask(client.post(QStringLiteral("/api/auth/login"), body));
}

QString tokenOf(const Json &signedIn) { return QString::fromStdString(signedIn.at("token").get<std::string>()); }

// Trims first, because the newline at the end of the file would otherwise make the last section
// empty.
QString lastLine(const QString &path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromUtf8(file.readAll()).trimmed().section(QLatin1Char('\n'), -1);
}

TEST(ServiceProgram, DemoAccountsTalkAndTheDataFolderKeepsEverythingAcrossARestart) {
    // Declared first so that it is destroyed last, after the restarted program has been stopped.
    QTemporaryDir data;
    const QString newcomer = QStringLiteral("newcomer@velmora.test");
    const QString newcomerPassword = QStringLiteral("a long enough password");
    QString token;
    qint64 conversation = 0;
    {
        // The enclosing block ends this run before the next one opens the same folder. What the
        // second half needs, token and conversation, is declared outside it.
        ServiceProgram service({QStringLiteral("--data"), data.path()});
        ASSERT_EQ(service.demoAccounts.size(), 2u);
        EXPECT_EQ(service.mailbox, QDir(data.path()).filePath(QStringLiteral("mailbox.txt")));
        // The two demo accounts sign in, know each other and share a conversation.
        ApiClient alice(service.baseUrl);
        alice.token = tokenOf(signIn(service.baseUrl, service.demoAccounts[0].email, service.demoAccounts[0].password));
        const Json bobSignIn = signIn(service.baseUrl, service.demoAccounts[1].email, service.demoAccounts[1].password);
        const qint64 bobId = bobSignIn.at("user").at("id").get<qint64>();
        const Json sync = runTask(alice.get(QStringLiteral("/api/sync")));
        ASSERT_EQ(sync.at("contacts").size(), 1u);
        EXPECT_EQ(sync.at("contacts")[0].at("id"), bobId);
        ASSERT_EQ(sync.at("conversations").size(), 1u);
        EXPECT_EQ(sync.at("conversations")[0].at("kind"), "direct");
        conversation = sync.at("conversations")[0].at("id").get<qint64>();
        runTask(alice.post(QStringLiteral("/api/conversations/%1/messages").arg(conversation),
                           Json{{"client_id", "1-1"}, {"text", "hello Bob"}}));

        // A newcomer signs up with the code from the mailbox, which the console shows too.
        ApiClient stranger(service.baseUrl);
        runTask(stranger.post(QStringLiteral("/api/auth/signup/start"), Json{{"email", newcomer.toStdString()}}));
        // Read without waiting: the mail has to be in the file by the time the signup request is
        // answered.
        const QString mail = lastLine(service.mailbox);
        EXPECT_TRUE(mail.contains(QStringLiteral(" to=newcomer@velmora.test kind=signup-code code="))) << mail.toStdString();
        // Equality also proves that the console printed nothing else since its start lines.
        EXPECT_EQ(service.consoleAfterStart(mail).trimmed(), mail);
        // Takes what follows code=; the text signup-code before it does not match, as a space and
        // not an equals sign comes after it.
        const Json finish{{"email", newcomer.toStdString()}, {"code", mail.section(QStringLiteral("code="), 1).toStdString()},
                          {"username", "newcomer"}, {"password", newcomerPassword.toStdString()}, {"locale", "de"}};
        token = tokenOf(runTask(stranger.post(QStringLiteral("/api/auth/signup/finish"), finish)));
    }
    ServiceProgram restarted({QStringLiteral("--data"), data.path()});
    ASSERT_EQ(restarted.demoAccounts.size(), 2u);
    // The same demo accounts, with new passwords.
    ApiClient alice(restarted.baseUrl);
    // The second run may listen on another port and has made new passwords, so both are read again
    // from its output.
    alice.token = tokenOf(signIn(restarted.baseUrl, restarted.demoAccounts[0].email, restarted.demoAccounts[0].password));
    const Json list = runTask(alice.get(QStringLiteral("/api/conversations/%1/messages").arg(conversation)));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].at("text"), "hello Bob");
    // The newcomer's session goes on; the account keeps its password and language.
    ApiClient kept(restarted.baseUrl);
    // Set without a new sign-in, which is what shows that the stored session still counts.
    kept.token = token;
    const Json me = runTask(kept.get(QStringLiteral("/api/me")));
    EXPECT_EQ(me.at("email"), newcomer.toStdString());
    EXPECT_EQ(me.at("locale"), "de");
    EXPECT_EQ(signIn(restarted.baseUrl, newcomer, newcomerPassword).at("user").at("id"), me.at("id"));
    // The mailbox keeps the earlier mails.
    QFile mailbox(restarted.mailbox);
    ASSERT_TRUE(mailbox.open(QIODevice::ReadOnly));
    EXPECT_TRUE(mailbox.readAll().contains("kind=signup-code"));
}

TEST(ServiceProgram, WithoutADataFolderTheMailboxIsInAPrivateFolder) {
    ServiceProgram service({});
    ASSERT_EQ(service.demoAccounts.size(), 2u);
    const QFileInfo folder(QFileInfo(service.mailbox).absolutePath());
    EXPECT_TRUE(folder.fileName().startsWith(QLatin1String("quorin-"))) << service.mailbox.toStdString();
    // Masks out the owner's rights; whatever remains belongs to group or others and must be
    // nothing. Qt reports the current user's rights as separate User flags, so they are masked as
    // well.
    EXPECT_EQ(folder.permissions() & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                        QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
              QFileDevice::Permissions());
    // Mails land there too.
    ApiClient stranger(service.baseUrl);
    runTask(stranger.post(QStringLiteral("/api/auth/password/forgot"), Json{{"email", service.demoAccounts[1].email.toStdString()}}));
    EXPECT_TRUE(lastLine(service.mailbox).contains(QStringLiteral(" kind=password-reset code=")));
    // No QTemporaryDir owns this folder, so the test removes it itself.
    QDir(folder.absoluteFilePath()).removeRecursively();
}

}  // namespace
