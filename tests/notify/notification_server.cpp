/*
 * Drives the notification server through the dunstctl command and reads its doings back from files
 * in the directory that QUORIN_NOTIFY_DIR names. What was shown comes in through one file; a menu
 * choice goes out through another before the menu is asked for. The files are filled while the
 * tests run on, so callers poll them instead of reading once.
 */
#include "notification_server.h"

#include "run_task.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace {

QString directory() { return qEnvironmentVariable("QUORIN_NOTIFY_DIR"); }

QString runCtl(const QStringList &arguments) {
    QProcess process;
    process.start(QStringLiteral("dunstctl"), arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// A file that is absent or cannot be opened reads as empty, which the polling in pick counts as
// not written yet.
QByteArray readFile(const QString &name) {
    QFile file(QDir(directory()).filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

bool NotificationServer::running() { return !directory().isEmpty(); }

void NotificationServer::reset() {
    runCtl({QStringLiteral("close-all")});
    // The server runs its record script apart from showing: let the records
    // of what was shown before come in first.
    runEventsFor(std::chrono::milliseconds(150));
    QFile::remove(QDir(directory()).filePath(QStringLiteral("shown")));
    QFile::remove(QDir(directory()).filePath(QStringLiteral("menu")));
}

std::vector<NotificationServer::Shown> NotificationServer::shown() const {
    std::vector<Shown> list;
    const auto records = QString::fromUtf8(readFile(QStringLiteral("shown"))).split(QChar(0x1e), Qt::SkipEmptyParts);
    for (const auto &record : records) {
        // Empty fields are kept, unlike empty records, so a notification without an icon still has
        // its seven; a record with another number of fields is left out.
        const auto fields = record.split(QChar(0x1f));
        if (fields.size() == 7)
            list.push_back({fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], fields[6]});
    }
    return list;
}

bool NotificationServer::waitForShown(std::size_t count) const {
    return waitUntil([&] { return shown().size() >= count; });
}

int NotificationServer::displayedCount() const {
    return runCtl({QStringLiteral("count"), QStringLiteral("displayed")}).toInt();
}

QStringList NotificationServer::pick(const QString &serverId, const QString &action) const {
    QFile choice(QDir(directory()).filePath(QStringLiteral("choice")));
    choice.open(QIODevice::WriteOnly | QIODevice::Truncate);
    choice.write((QLatin1Char('[') + serverId + QLatin1Char(',') + action + QLatin1Char(']')).toUtf8());
    choice.close();
    // The old menu must go before the new one is asked for, or the wait below would end at once on
    // the entries of an earlier pick.
    QFile::remove(QDir(directory()).filePath(QStringLiteral("menu")));
    runCtl({QStringLiteral("context")});
    waitUntil([] { return !readFile(QStringLiteral("menu")).isEmpty(); });
    return QString::fromUtf8(readFile(QStringLiteral("menu"))).split(u'\n', Qt::SkipEmptyParts);
}
