#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QSettings;

// The key-value preferences store of the application (QSettings in the
// application's configuration location). A value of another type than the
// one asked for reads as absent.
class Preferences {
public:
    explicit Preferences(std::unique_ptr<QSettings> settings);
    ~Preferences();
    Preferences(const Preferences &) = delete;
    Preferences &operator=(const Preferences &) = delete;

    // The application's own store.
    static std::unique_ptr<Preferences> openDefault();
    // A store in one file, for tools and tests.
    static std::unique_ptr<Preferences> openFile(const QString &path);

    bool contains(const QString &key) const;
    std::optional<QString> getString(const QString &key) const;
    std::optional<bool> getBool(const QString &key) const;
    std::optional<qint64> getInt(const QString &key) const;
    std::optional<double> getDouble(const QString &key) const;
    std::optional<QStringList> getStringList(const QString &key) const;

    void setString(const QString &key, const QString &value);
    void setBool(const QString &key, bool value);
    void setInt(const QString &key, qint64 value);
    void setDouble(const QString &key, double value);
    void setStringList(const QString &key, const QStringList &value);
    void remove(const QString &key);

    // Writes pending changes to disk.
    void sync();

private:
    std::unique_ptr<QSettings> _settings;
};
