/*
 * Switches launch at log-in on and off by writing or removing one desktop entry in the user's
 * autostart folder. The file is the only state: isOn() checks that it exists without reading it,
 * and set() writes it anew each time with the command that execLine() builds.
 */
#include "platform/desktop_service_autostart.h"

#include "velmora_version.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <stdexcept>

namespace LaunchAtLogin {

namespace {

const auto entryName = QStringLiteral("Quorel.desktop");

} // namespace

QString entryPath() {
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(config).filePath(QStringLiteral("autostart/") + entryName);
}

bool isOn() { return QFile::exists(entryPath()); }

// Escapes in two layers, whose order matters: first for the quoted argument, then for the entry's
// string value. A dollar sign thus ends up behind two backslashes, a backslash in the path becomes
// four, and "50%" becomes "50%%".
QString execLine(const QString &executable) {
    QString quoted;
    for (const QChar c : executable) {
        // A line break, for one, would end the Exec line and start another key.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            throw std::invalid_argument("launch at log-in: the program's path holds a control character");
        // Inside a quoted argument these four take a backslash.
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        // A percent sign would start a field code.
        if (c == u'%')
            quoted += u'%';
        quoted += c;
    }
    QString line = u'"' + quoted + QStringLiteral("\" --minimized");
    // The value is a desktop entry string, in which a backslash is written twice.
    return line.replace(u'\\', QStringLiteral("\\\\"));
}

void set(bool on, const QString &executable) {
    const QString path = entryPath();
    if (!on) {
        // Switching off what is already off succeeds.
        if (QFile::exists(path) && !QFile::remove(path))
            throw std::runtime_error("launch at log-in: cannot remove " + path.toStdString());
        return;
    }
    // execLine() may throw here, before anything on disk has changed.
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Velmora\n"
                                         "Icon=" VELMORA_APP_ID "\n"
                                         "Exec=%1\n"
                                         "Terminal=false\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(execLine(executable));
    if (!QDir().mkpath(QFileInfo(path).path()))
        throw std::runtime_error("launch at log-in: cannot make the folder of " + path.toStdString());
    // QSaveFile replaces the entry only on commit, so a failed write leaves an earlier entry
    // whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(entry.toUtf8()) < 0 || !file.commit())
        throw std::runtime_error("launch at log-in: cannot write " + path.toStdString() + ": " +
                                 file.errorString().toStdString());
}

QString runningExecutable() { return QCoreApplication::applicationFilePath(); }

} // namespace LaunchAtLogin
