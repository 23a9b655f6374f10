// Updates against the loopback service: what is offered, and the package's
// download, check and saving.
#include "run_task.h"

#include "api/api_client.h"
#include "api/network_http_client.h"
#include "app_update_routes.h"
#include "loopback_service.h"
#include "platform/update_service.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Drives the update service against a loopback service and compares the result with an ordered log
// of what the user would see. A check turns the served document into an update or nothing. An
// install downloads the package, compares its digest and saves it; a prompt asks first and then
// installs. The view below appends one string per call to a shared list, so the tests can compare
// order as well as content. The list is not emptied between runs, so a test that installs or
// prompts repeatedly clears it first.
struct RecordingView final : UpdateView {
    bool isAttached = true;
    bool answer = true;
    QStringList events;

    bool attached() const override { return isAttached; }
    // Renders a text as its key followed by the parameters, for example "update_body v=2.4.0
    // current=2.3.2". The names are walked in a fixed order because QHash iterates in no defined
    // order, which would make the expected strings unstable.
    QString text(const QString &key, const QHash<QString, QString> &parameters) const override {
        QString text = key;
        for (const auto &name : {QStringLiteral("v"), QStringLiteral("current")})
            if (parameters.contains(name))
                text += u' ' + name + u'=' + parameters.value(name);
        return text;
    }
    QCoro::Task<bool> ask(QString title, QString body, QString later, QString install) override {
        events << QStringLiteral("ask: ") + QStringList{title, body, later, install}.join(u'|');
        co_return answer;
    }
    void showProgress(QString label) override { events << QStringLiteral("progress: ") + label; }
    void closeProgress() override { events << QStringLiteral("progress closed"); }
    void showSnack(QString message) override { events << QStringLiteral("snack: ") + message; }
    QCoro::Task<> openInBrowser(QUrl url) override {
        events << QStringLiteral("browser: ") + url.toString();
        co_return;
    }
    // Logs just the file name, since the folder in front of it is a temporary one that differs in
    // each run.
    QCoro::Task<> showFile(QString path) override {
        events << QStringLiteral("file: ") + QFileInfo(path).fileName();
        co_return;
    }
};

// Starts as a Debian package does, with the ar archive magic and its first member's name, and is
// then padded to 200024 bytes.
const QByteArray package = QByteArray("!<arch>\ndebian-binary   ") + QByteArray(200000, 'p');

// Gives the hex digits in lower case, as toHex does.
QString digestOf(const QByteArray &bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

class UpdateServiceTest : public ::testing::Test {
protected:
    // Uses EXPECT because the ASSERT macros return from the function, which a constructor does not
    // permit.
    UpdateServiceTest() {
        EXPECT_TRUE(listening);
        EXPECT_TRUE(folder.isValid());
        appUpdateOffer(service).packages[QStringLiteral("quorin.deb")] = package;
    }

    // The service offers the build with the document's other fields.
    void offer(Json document) { appUpdateOffer(service).document = std::move(document); }

    // An update that installs cleanly: build 88 is one above the installed 87. The digest is put
    // in upper case on purpose, so a successful install also shows that the comparison ignores
    // case.
    AppUpdate goodUpdate(const QString &version = QStringLiteral("2.4.0")) {
        return {version, 88, QUrl(service.baseUrl() + QStringLiteral("/downloads/quorin.deb")),
                digestOf(package).toUpper()};
    }

    // Lists files directly in the temporary folder, hidden ones included, so a leftover partial
    // download beside the Downloads folder would show up. It does not look into Downloads itself.
    QStringList savedFiles() const { return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden); }

    // Declared first and therefore destroyed last, after the clients that talk to it.
    LoopbackService service;
    // Before the client, which takes the service's address.
    bool listening = service.listen();
    QTemporaryDir folder;
    NetworkHttpClient downloads;
    ApiClient client{service.baseUrl()};
    // Build 87 is the number the offers are measured against. The Downloads folder is only named
    // here and not created, so a successful install has to make it.
    UpdateService updates{downloads, folder.path() + QStringLiteral("/Downloads"), PackageInfo{"2.3.2", 87}};
    RecordingView view;
};

TEST(PackageInfo, TheBuildIsTheDecimalNumberAfterThePlus) {
    // Text, a missing suffix and a negative number all give 0. So does a number too large for 64
    // bits, whose maximum is about 9.2e18.
    const struct {
        const char *version;
        qint64 build;
    } cases[] = {{"2.3.2+87", 87}, {"2.3.2+abc", 0}, {"2.3.2", 0}, {"2.3.2+-4", 0}, {"2.3.2+99999999999999999999", 0}};
    for (const auto &c : cases)
        EXPECT_EQ(PackageInfo::buildOf(QString::fromLatin1(c.version)), c.build) << c.version;
}

TEST_F(UpdateServiceTest, OnlyANewerBuildIsOffered) {
    // A null offer means that check returns no update. The fractional build 88.9 is cut to 88, not
    // rounded to 89, and a build given as text is not converted, even though 99 would be newer.
    const struct {
        const char *name;
        Json document;
        std::optional<qint64> offered;
    } cases[] = {
        {"same build", Json{{"build", 87}, {"version", "2.3.2"}}, std::nullopt},
        {"older build", Json{{"build", 12}}, std::nullopt},
        {"newer build", Json{{"build", 88}, {"version", "2.4.0"}}, 88},
        {"fractional build", Json{{"build", 88.9}}, 88},
        {"no build", Json{{"version", "9.0"}}, std::nullopt},
        {"build as text", Json{{"build", "99"}}, std::nullopt},
        {"not an object", Json::array({1, 2}), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        offer(c.document);
        const auto update = runTask(updates.check(client));
        ASSERT_EQ(update.has_value(), c.offered.has_value());
        // Both sides may be empty here, as the assertion above only shows that they agree.
        if (update) {
            EXPECT_EQ(update->build, *c.offered);
        }
    }
    // Without an offer the service's document offers no build: no update either.
    appUpdateOffer(service).document.reset();
    EXPECT_FALSE(runTask(updates.check(client)));
}

TEST_F(UpdateServiceTest, TheUpdateReadsItsAddressAndDigest) {
    // The address is relative and must be resolved against the service's base. The digest is
    // passed on as written: "ABC" is no SHA-256 value, but check does not judge it.
    offer(Json{{"build", 90}, {"url", "/downloads/quorin.deb"}, {"sha256", "ABC"}, {"version", "3.0"}});
    auto update = runTask(updates.check(client));
    ASSERT_TRUE(update);
    EXPECT_EQ(update->version, QStringLiteral("3.0"));
    EXPECT_EQ(update->url, QUrl(service.baseUrl() + QStringLiteral("/downloads/quorin.deb")));
    EXPECT_EQ(update->sha256, QStringLiteral("ABC"));

    // An absolute address is kept as it is. A missing version becomes "?", and a missing digest
    // stays empty, which install later refuses.
    offer(Json{{"build", 90}, {"url", "https://downloads.example/quorin.deb"}});
    update = runTask(updates.check(client));
    ASSERT_TRUE(update);
    EXPECT_EQ(update->url, QUrl(QStringLiteral("https://downloads.example/quorin.deb")));
    EXPECT_EQ(update->version, QStringLiteral("?"));
    EXPECT_FALSE(update->sha256);

    // With no address in the document, the update points to the service's /download page.
    offer(Json{{"build", 90}});
    EXPECT_EQ(runTask(updates.check(client))->url, QUrl(service.baseUrl() + QStringLiteral("/download")));
}

TEST_F(UpdateServiceTest, AVerifiedPackageIsSavedAndShownNeverRun) {
    runTask(updates.install(view, goodUpdate()));
    EXPECT_EQ(view.events, (QStringList{QStringLiteral("progress: update_downloading"),
                                        QStringLiteral("progress closed"),
                                        QStringLiteral("file: quorin-setup-2.4.0.deb")}));
    QFile saved(folder.path() + QStringLiteral("/Downloads/quorin-setup-2.4.0.deb"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), package);
    EXPECT_FALSE(saved.permissions() & (QFileDevice::ExeUser | QFileDevice::ExeGroup | QFileDevice::ExeOther));
    // The download carried no sign-in token.
    const auto downloadsSeen = service.requestsTo(QStringLiteral("/downloads/quorin.deb"));
    // Stops the test here if the count is wrong, because the next line reads the first element.
    ASSERT_EQ(downloadsSeen.size(), 1u);
    EXPECT_FALSE(downloadsSeen[0].header("Authorization"));
}

TEST_F(UpdateServiceTest, TheFileNameTakesOnlyAPlainVersion) {
    const struct {
        // One character outside the plain set drops the whole version from the name; nothing is
        // cleaned up or replaced. "?" is what check puts in for a missing version, so such an
        // update is saved as quorin-setup.deb.
        QString version, file;
    } cases[] = {
        {QStringLiteral("2.4.0-beta_1"), QStringLiteral("quorin-setup-2.4.0-beta_1.deb")},
        {QStringLiteral("../../.bashrc"), QStringLiteral("quorin-setup.deb")},
        {QStringLiteral("2.4 /tmp/x"), QStringLiteral("quorin-setup.deb")},
        {QStringLiteral("?"), QStringLiteral("quorin-setup.deb")},
        {QString(), QStringLiteral("quorin-setup.deb")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.version.toStdString());
        view.events.clear();
        runTask(updates.install(view, goodUpdate(c.version)));
        // The third event, after the two for progress. value() gives an empty string when there
        // are fewer, so a failed install shows as a mismatch rather than an out-of-range access.
        EXPECT_EQ(view.events.value(2), QStringLiteral("file: ") + c.file);
        EXPECT_TRUE(QFile::exists(folder.path() + QStringLiteral("/Downloads/") + c.file));
    }
    // Nothing was written outside the download folder.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"Downloads"});
}

TEST_F(UpdateServiceTest, AFailedInstallationLeavesNoFileAndOpensOnlyAnHttpsAddressInTheBrowser) {
    const QString packageUrl = service.baseUrl() + QStringLiteral("/downloads/quorin.deb");
    auto wrongDigest = goodUpdate();
    // A well-formed digest of other bytes, so the comparison itself has to fail.
    wrongDigest.sha256 = digestOf("something else");
    auto noDigest = goodUpdate();
    noDigest.sha256.reset();
    auto missing = goodUpdate();
    missing.url = QUrl(service.baseUrl() + QStringLiteral("/downloads/gone.deb"));
    auto localFile = goodUpdate();
    localFile.url = QUrl::fromLocalFile(QStringLiteral("/etc/hostname"));
    localFile.sha256 = digestOf(QByteArray());
    auto script = goodUpdate();
    script.url = QUrl(QStringLiteral("javascript:alert(1)"));
    // Nothing listens there: the download fails, the browser may try.
    auto secure = goodUpdate();
    secure.url = QUrl(QStringLiteral("https://127.0.0.1:1/quorin.deb"));
    // The opened flag says whether the update's address is handed to the browser after the
    // failure. Of these cases that happens for https alone; the plain http loopback addresses are
    // not opened either.
    const struct {
        const char *name;
        AppUpdate update;
        bool breakDownload;
        bool opened;
    } cases[] = {
        {"wrong digest", wrongDigest, false, false},
        {"no digest", noDigest, false, false},
        {"not found", missing, false, false},
        {"download breaks off", goodUpdate(), true, false},
        {"not a web address", localFile, false, false},
        {"a script", script, false, false},
        {"https", secure, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        view.events.clear();
        if (c.breakDownload) {
            // The reply has status 200 and the right content but is cut off, so the status alone
            // cannot count as success. The cases after this one use other addresses and do not
            // meet this fault.
            auto broken = ServiceResponse::bytes(200, "application/octet-stream", package);
            broken.dropAfter = 1000;
            service.injectFault({"GET", QStringLiteral("/downloads/quorin.deb"), broken});
        }
        runTask(updates.install(view, c.update));
        // Progress closes before the failure message appears, and the browser, if used, comes
        // last.
        QStringList expected{QStringLiteral("progress: update_downloading"), QStringLiteral("progress closed"),
                             QStringLiteral("snack: update_failed")};
        if (c.opened)
            expected << QStringLiteral("browser: ") + c.update.url.toString();
        EXPECT_EQ(view.events, expected);
        EXPECT_TRUE(savedFiles().isEmpty()) << savedFiles().join(u' ').toStdString();
        EXPECT_TRUE(QDir(folder.path() + QStringLiteral("/Downloads")).isEmpty());
    }
}

TEST_F(UpdateServiceTest, ThePromptInstallsOnlyWhenTheUserSaysYes) {
    view.answer = false;
    runTask(updates.prompt(view, goodUpdate()));
    // The body carries the offered version as v and the installed one as current. After a refusal
    // nothing follows the question.
    EXPECT_EQ(view.events, QStringList{QStringLiteral(
                               "ask: update_available|update_body v=2.4.0 current=2.3.2|update_later|update_install")});

    view.events.clear();
    view.answer = true;
    runTask(updates.prompt(view, goodUpdate()));
    // The question, progress, its closing and the saved file.
    EXPECT_EQ(view.events.size(), 4);
    EXPECT_EQ(view.events.last(), QStringLiteral("file: quorin-setup-2.4.0.deb"));

    view.events.clear();
    // The answer is still yes, so the empty log shows that a detached view is not even asked.
    view.isAttached = false;
    runTask(updates.prompt(view, goodUpdate()));
    EXPECT_TRUE(view.events.isEmpty());
}

} // namespace
