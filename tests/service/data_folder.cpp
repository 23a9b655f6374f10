/*
 * Saves all the stores of a LoopbackService to disk and fills a new service from them. One JSON
 * file holds a snapshot of each store under its own key, while the bytes of complete attachments
 * go to separate files named by id. Both load() and save() note which of these files exist, so a
 * later save writes only new ones. Call open() before save(), which does not make the folders
 * itself.
 */
#include "data_folder.h"

#include "account_store.h"
#include "attachment_routes.h"
#include "conversation_routes.h"
#include "e2ee_device_routes.h"
#include "e2ee_routes.h"
#include "loopback_service.h"
#include "people_store.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace {

// save() writes this number and load() demands the same one before it touches any store.
constexpr int formatVersion = 1;

std::optional<QString> writeWhole(const QString &path, const QByteArray &bytes) {
    QSaveFile file(path);
    // Nothing replaces the old file until commit(), so a failed open or a short write leaves it as
    // it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    return std::nullopt;
}

}  // namespace

std::optional<QString> DataFolder::open() {
    if (!QDir().mkpath(_path + QStringLiteral("/files")))
        return QStringLiteral("cannot make the data folder %1").arg(_path);
    // Done at every start, so a folder that already existed gets the same permissions as a new
    // one.
    QFile::setPermissions(_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return std::nullopt;
}

std::optional<QString> DataFolder::load(LoopbackService &service) {
    QFile file(_path + QStringLiteral("/service.json"));
    // No file means a first start, not an error.
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString());
    try {
        const Json data = parseJson(file.readAll());
        if (data.at("format").get<int>() != formatVersion)
            return QStringLiteral("%1 is of another format").arg(file.fileName());
        // The stores are filled one after another, so an error in a later one leaves the earlier
        // ones already changed. After a failed load the service should be dropped.
        service.restore(data.at("service"));
        service.accounts().restore(data.at("accounts"));
        service.people().restore(data.at("people"));
        service.conversations().restore(data.at("conversations"));
        service.e2eeKeys().restore(data.at("e2ee_keys"));
        service.e2eeAccounts().restore(data.at("e2ee_accounts"));
        service.attachments().restore(data.at("attachments"));
    } catch (const Json::exception &error) {
        return QStringLiteral("%1 does not read: %2").arg(file.fileName(), QString::fromUtf8(error.what()));
    }
    for (auto &[id, attachment] : service.attachments().attachments) {
        // Unfinished uploads have no file, since save() passes over them too. For a complete one a
        // missing file is an error.
        if (!attachment.complete)
            continue;
        QFile bytes(_path + QStringLiteral("/files/") + QString::number(id));
        if (!bytes.open(QIODevice::ReadOnly))
            return QStringLiteral("cannot read %1: %2").arg(bytes.fileName(), bytes.errorString());
        attachment.bytes = bytes.readAll();
        _savedFiles.insert(id);
    }
    return std::nullopt;
}

std::optional<QString> DataFolder::save(LoopbackService &service) {
    // The files first: a saved record never names a missing file.
    for (const auto &[id, attachment] : service.attachments().attachments) {
        // A complete attachment is written once; bytes changed afterwards would not reach the
        // disk.
        if (!attachment.complete || _savedFiles.contains(id))
            continue;
        if (auto error = writeWhole(_path + QStringLiteral("/files/") + QString::number(id), attachment.bytes))
            return error;
        // Noted only after the write worked, so a failed file is tried again at the next save.
        _savedFiles.insert(id);
    }
    const Json data{{"format", formatVersion},
                    {"service", service.snapshot()},
                    {"accounts", service.accounts().snapshot()},
                    {"people", service.people().snapshot()},
                    {"conversations", service.conversations().snapshot()},
                    {"e2ee_keys", service.e2eeKeys().snapshot()},
                    {"e2ee_accounts", service.e2eeAccounts().snapshot()},
                    {"attachments", service.attachments().snapshot()}};
    return writeWhole(_path + QStringLiteral("/service.json"), dumpJson(data));
}
