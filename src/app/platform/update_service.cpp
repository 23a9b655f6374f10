/*
 * Compares the build number in the service's document with the running one and, when the user
 * agrees, downloads the newer package. Control runs from latest() (or check(), which turns its
 * errors into none) through prompt() and install() to _fetch(). Helpers report bad input by
 * raising, and install() turns a failed download into a message and a browser fallback. The screen
 * can go away during any wait on the user or the network, so attached() is asked again after
 * those.
 */
#include "platform/update_service.h"

#include "api/api_client.h"
#include "api/http_client.h"
#include "platform/platform_logging.h"

#include "velmora_version.h"
#include "api/json.h"

#include <QCryptographicHash>
#include <QDir>
#include <QRegularExpression>
#include <QSaveFile>

#include <cmath>
#include <stdexcept>

namespace {

[[noreturn]] void fail(const QString &message) { throw std::runtime_error(message.toStdString()); }

// A missing or null build counts as 0, which is not newer than a running build of 0 or more. A
// fraction is cut towards zero: 87.9 becomes 87.
qint64 offeredBuild(const Json &document) {
    if (!document.contains("build") || document.at("build").is_null())
        return 0;
    const Json &build = document.at("build");
    if (!build.is_number())
        fail(QStringLiteral("build is not a number"));
    if (build.is_number_integer())
        return build.get<qint64>();
    const double value = std::trunc(build.get<double>());
    // Negated so that NaN fails too. The bound lies below the largest qint64, about 9.22e18, which
    // keeps the cast defined.
    if (!(std::abs(value) < 9.0e18))
        fail(QStringLiteral("build is out of range"));
    return static_cast<qint64>(value);
}

// Missing and null both give none, so the caller picks the default; a value of another type raises
// and ends the whole check.
std::optional<QString> optionalText(const Json &document, const char *key) {
    if (!document.contains(key) || document.at(key).is_null())
        return std::nullopt;
    if (!document.at(key).is_string())
        fail(QString::fromLatin1(key) + QStringLiteral(" is not a text"));
    return toQString(document.at(key).get<std::string>());
}

} // namespace

PackageInfo PackageInfo::running() {
    return {QStringLiteral(VELMORA_VERSION), buildOf(QStringLiteral(VELMORA_VERSION_FULL))};
}

qint64 PackageInfo::buildOf(const QString &fullVersion) {
    // Eighteen digits fit in a qint64, so the conversion cannot overflow. "2.3.2+87" gives 87,
    // while "2.3.2+87+1" leaves "87+1" and gives 0.
    static const QRegularExpression decimal(QStringLiteral("^[0-9]{1,18}$"));
    const QString build = fullVersion.section(u'+', 1);
    return decimal.match(build).hasMatch() ? build.toLongLong() : 0;
}

UpdateService::UpdateService(HttpClient &downloads, QString packageFolder, PackageInfo running)
    : _downloads(downloads), _folder(std::move(packageFolder)), _running(std::move(running)) {}

QCoro::Task<std::optional<AppUpdate>> UpdateService::check(ApiClient &client) {
    try {
        // Awaited inside the try: handing the task on unawaited would let its errors pass the
        // catch.
        co_return co_await latest(client);
    } catch (const std::exception &error) {
        qCDebug(lcPlatform).noquote() << "update check: " << error.what();
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<AppUpdate>> UpdateService::latest(ApiClient &client) {
    const QString path = QString::fromLatin1(documentPath);
    const Json document = co_await client.get(path);
    if (!document.is_object())
        fail(QStringLiteral("the update document is not an object"));
    const qint64 build = offeredBuild(document);
    // An equal build is no update. A program whose own build reads as 0 is offered any positive
    // one.
    if (_running.build >= build)
        co_return std::nullopt;
    AppUpdate update;
    update.version = optionalText(document, "version").value_or(QStringLiteral("?"));
    update.build = build;
    const QString address = optionalText(document, "url").value_or(QStringLiteral("/download"));
    // A relative address is resolved against the service's base address; an absolute one replaces
    // it, host included.
    update.url = QUrl(client.baseUrl()).resolved(QUrl(address));
    update.sha256 = optionalText(document, "sha256");
    co_return update;
}

QCoro::Task<> UpdateService::prompt(UpdateView &view, AppUpdate update) {
    if (!view.attached())
        co_return;
    const QString title = view.text(QStringLiteral("update_available"));
    const QString body = view.text(QStringLiteral("update_body"),
                                   {{QStringLiteral("v"), update.version}, {QStringLiteral("current"), _running.version}});
    const QString later = view.text(QStringLiteral("update_later"));
    const QString installLabel = view.text(QStringLiteral("update_install"));
    const bool accepted = co_await view.ask(title, body, later, installLabel);
    if (accepted && view.attached())
        co_await install(view, std::move(update));
}

QCoro::Task<> UpdateService::install(UpdateView &view, AppUpdate update) {
    view.showProgress(view.text(QStringLiteral("update_downloading")));
    // Stays empty on failure, so that the progress dialog is closed in one place for both
    // outcomes.
    std::optional<QString> saved;
    try {
        saved = co_await _fetch(update);
    } catch (const std::exception &error) {
        qCWarning(lcPlatform).noquote() << "update: " << error.what();
    }
    // With the screen gone nothing more is shown, but a package already saved stays in the folder.
    if (!view.attached())
        co_return;
    view.closeProgress();
    if (saved) {
        co_await view.showFile(*saved);
        co_return;
    }
    view.showSnack(view.text(QStringLiteral("update_failed")));
    // The address comes from the service: only a secure web address opens.
    if (update.url.scheme() != QLatin1String("https")) {
        qCWarning(lcPlatform).noquote() << "update: the download address is not an https address";
        co_return;
    }
    co_await view.openInBrowser(update.url);
}

// Version "2.4.0" gives "quorin-setup-2.4.0.deb"; "2/4", or the "?" of a missing version, gives
// the plain name. No slash passes the pattern, so the name cannot lead to another folder.
QString UpdateService::packageFileName(const QString &version) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9._-]{1,64}$"));
    if (plain.match(version).hasMatch())
        return QStringLiteral("quorin-setup-") + version + QStringLiteral(".deb");
    return QStringLiteral("quorin-setup.deb");
}

QCoro::Task<QString> UpdateService::_fetch(AppUpdate update) {
    // Only a web address: a service's text must not make the program read
    // local files or other schemes.
    const QString scheme = update.url.scheme();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        fail(QStringLiteral("not a web address: ") + update.url.toString());
    // Without a digest there is nothing to compare with, so the package is refused before any
    // request is sent.
    if (!update.sha256)
        fail(QStringLiteral("checksum mismatch"));

    HttpRequest request;
    request.method = "GET";
    request.url = update.url;
    const auto response = co_await _downloads.send(std::move(request));
    if (response->status() != 200)
        fail(QStringLiteral("HTTP %1 (%2)").arg(response->status()).arg(update.url.toString()));

    if (_folder.isEmpty() || !QDir().mkpath(_folder))
        fail(QStringLiteral("no folder for the package"));
    const QString path = QDir(_folder).filePath(packageFileName(update.version));
    // The file appears only once it is whole and its digest matched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        fail(file.errorString());
    QCryptographicHash digest(QCryptographicHash::Sha256);
    // Hashed and written chunk by chunk, so the package is not gathered in memory here. Any
    // failure before the commit drops the temporary file and leaves an earlier package of the same
    // name as it was.
    while (const auto chunk = co_await response->readChunk()) {
        digest.addData(*chunk);
        if (file.write(*chunk) != chunk->size())
            fail(file.errorString());
    }
    // toHex() gives lower-case digits, so the service's digest is lowered to match.
    if (QString::fromLatin1(digest.result().toHex()) != update.sha256->toLower())
        fail(QStringLiteral("checksum mismatch"));
    if (!file.commit())
        fail(file.errorString());
    co_return path;
}
