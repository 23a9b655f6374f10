/*
 * Turns a QSettings object into a typed store kept as JSON. Opening has a fixed order: the folder
 * and file get their permissions, then QSettings is built on the path and handed over for the new
 * object to own. Getters look at the stored type before converting, because QVariant would
 * otherwise coerce a text such as "12" into a number. Setters change QSettings in memory, and
 * sync() pushes the result to the file.
 */
#include "storage/preferences.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QStandardPaths>

namespace {

// Preferences are kept as one JSON document, so that a value reads back with
// the type it was written with.
bool readJsonSettings(QIODevice &device, QSettings::SettingsMap &map) {
    const auto document = QJsonDocument::fromJson(device.readAll());
    // An array or malformed text is refused before map is touched, and false makes QSettings
    // report a format error.
    if (!document.isObject())
        return false;
    map = document.object().toVariantMap();
    return true;
}

bool writeJsonSettings(QIODevice &device, const QSettings::SettingsMap &map) {
    const auto bytes = QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Indented);
    // A short write counts as a failure.
    return device.write(bytes) == bytes.size();
}

QSettings::Format jsonFormat() {
    // registerFormat() takes a new slot on every call and Qt has only 16, so the static keeps it
    // to one registration.
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("json"), readJsonSettings, writeJsonSettings);
    return format;
}

// The store holds the user's id and which conversations are locked: its
// folder is the user's alone (0700) and so is the file (0600). The file is
// made before the first write with those permissions, which every later
// atomic write keeps.
void makePrivate(const QString &path) {
    const QString folder = QFileInfo(path).absolutePath();
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner;
    QFile file(path);
    // NewOnly fails if the file appeared since the check, so existing preferences are never
    // truncated.
    if (!file.exists() && file.open(QIODevice::WriteOnly | QIODevice::NewOnly, owner))
        file.write("{}");
    file.close();
    // This also narrows a file that already existed with wider permissions.
    QFile::setPermissions(path, owner);
}

bool isInteger(const QVariant &value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

} // namespace

Preferences::Preferences(std::unique_ptr<QSettings> settings) : _settings(std::move(settings)) {}

// Defined here because the header only forward-declares QSettings, and unique_ptr needs the full
// type to delete it.
Preferences::~Preferences() = default;

std::unique_ptr<Preferences> Preferences::openDefault() {
    const auto folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    return openFile(folder + QStringLiteral("/preferences.json"));
}

std::unique_ptr<Preferences> Preferences::openFile(const QString &path) {
    makePrivate(path);
    return std::make_unique<Preferences>(std::make_unique<QSettings>(path, jsonFormat()));
}

// True for a value of whatever type, so a getter can still return none for a key that is
// contained.
bool Preferences::contains(const QString &key) const { return _settings->contains(key); }

std::optional<QString> Preferences::getString(const QString &key) const {
    const auto value = _settings->value(key);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

std::optional<bool> Preferences::getBool(const QString &key) const {
    const auto value = _settings->value(key);
    if (value.typeId() != QMetaType::Bool)
        return std::nullopt;
    return value.toBool();
}

std::optional<qint64> Preferences::getInt(const QString &key) const {
    const auto value = _settings->value(key);
    if (!isInteger(value))
        return std::nullopt;
    return value.toLongLong();
}

std::optional<double> Preferences::getDouble(const QString &key) const {
    const auto value = _settings->value(key);
    // JSON does not keep 3.0 apart from 3: a double stored as 3.0 reads back as an integer, so
    // integers are accepted too.
    if (value.typeId() != QMetaType::Double && !isInteger(value))
        return std::nullopt;
    return value.toDouble();
}

std::optional<QStringList> Preferences::getStringList(const QString &key) const {
    const auto value = _settings->value(key);
    // A list set in this session is still a QStringList, while one loaded from JSON is a
    // QVariantList. One item that is not a string makes the whole list absent; an empty list stays
    // an empty list.
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
        return std::nullopt;
    QStringList texts;
    for (const auto &item : value.toList()) {
        if (item.typeId() != QMetaType::QString)
            return std::nullopt;
        texts.append(item.toString());
    }
    return texts;
}

void Preferences::setString(const QString &key, const QString &value) { _settings->setValue(key, value); }
void Preferences::setBool(const QString &key, bool value) { _settings->setValue(key, value); }
void Preferences::setInt(const QString &key, qint64 value) { _settings->setValue(key, value); }
void Preferences::setDouble(const QString &key, double value) { _settings->setValue(key, value); }
void Preferences::setStringList(const QString &key, const QStringList &value) { _settings->setValue(key, value); }
void Preferences::remove(const QString &key) { _settings->remove(key); }
void Preferences::sync() { _settings->sync(); }
