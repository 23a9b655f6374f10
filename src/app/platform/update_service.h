#pragma once

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <QUrl>

#include <optional>

class ApiClient;
class HttpClient;

// The version and build number of the running program.
struct PackageInfo {
    QString version;
    qint64 build = 0;

    static PackageInfo running();
    // The build of a version text "2.3.2+87"; 0 when it has none that is a decimal number.
    static qint64 buildOf(const QString &fullVersion);
};

// A newer build that the service offers.
struct AppUpdate {
    // "?" when the service gave none.
    QString version;
    qint64 build = 0;
    // Where the package is downloaded.
    QUrl url;
    // The package's SHA-256 digest in hexadecimal.
    std::optional<QString> sha256;
};

// What asking about an update needs of the screen that asks.
class UpdateView {
public:
    virtual ~UpdateView() = default;

    // Whether the screen is still shown.
    virtual bool attached() const = 0;
    // The interface text of a key, with its "{name}" parameters.
    virtual QString text(const QString &key, const QHash<QString, QString> &parameters = {}) const = 0;
    // A dialog with two buttons: true for the second, false for the first
    // and for a dialog closed otherwise.
    virtual QCoro::Task<bool> ask(QString title, QString body, QString later, QString install) = 0;
    // A modal progress dialog that a click outside does not close.
    virtual void showProgress(QString label) = 0;
    virtual void closeProgress() = 0;
    // A snack bar for 4 seconds.
    virtual void showSnack(QString message) = 0;
    virtual QCoro::Task<> openInBrowser(QUrl url) = 0;
    // Shows the user where the file lies, without opening it.
    virtual QCoro::Task<> showFile(QString path) = 0;
};

// Finds a newer build of the program on the service and fetches its package:
// downloaded, checked against the digest that the service gave, saved in the
// download folder and shown to the user, who installs it. Nothing downloaded
// is ever run. Keeps no state between calls.
class UpdateService {
public:
    // The service's document of the newest build for this platform.
    static constexpr auto documentPath = "/api/app/linux";

    // Downloads go through the client, without the sign-in token, to the folder.
    UpdateService(HttpClient &downloads, QString packageFolder, PackageInfo running = PackageInfo::running());

    // The newest build when it is newer than the running one; none also for
    // every failure.
    QCoro::Task<std::optional<AppUpdate>> check(ApiClient &client);
    // The same, with failures passed on.
    QCoro::Task<std::optional<AppUpdate>> latest(ApiClient &client);
    // Asks the user, and installs when the answer is yes.
    QCoro::Task<> prompt(UpdateView &view, AppUpdate update);
    // Fetches the package and shows it; on failure tells the user and opens
    // the download address in the browser instead.
    QCoro::Task<> install(UpdateView &view, AppUpdate update);

    // The package's file name: the version goes in only when it is made of
    // letters, digits, ".", "_" and "-".
    static QString packageFileName(const QString &version);

private:
    // Downloads, checks and saves the package; answers its path.
    QCoro::Task<QString> _fetch(AppUpdate update);

    HttpClient &_downloads;
    QString _folder;
    PackageInfo _running;
};
