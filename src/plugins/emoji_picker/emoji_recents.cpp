/*
 * Keeps the latest emoji, newest first and without duplicates, in memory and in a JSON file that
 * is read once at construction and rewritten at each use.
 */
#include "emoji_recents.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

Q_LOGGING_CATEGORY(lcRecents, "velmora.plugins.emoji")

}  // namespace

EmojiRecents::EmojiRecents(QString path) : _path(std::move(path)) {
    QFile file(_path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // A damaged file gives an empty list; it is replaced at the next use.
    for (const QJsonValue &value : QJsonDocument::fromJson(file.readAll()).array()) {
        const QString emoji = value.toString();
        // Values that are not strings become empty and are dropped, as are overlong texts, repeats
        // and whatever exceeds the limit.
        if (!emoji.isEmpty() && emoji.size() <= 64 && !_list.contains(emoji) && _list.size() < limit)
            _list.append(emoji);
    }
}

void EmojiRecents::use(const QString &emoji) {
    // Removing it first moves a known emoji instead of repeating it: using C in A, B, C gives C,
    // A, B.
    _list.removeAll(emoji);
    _list.prepend(emoji);
    while (_list.size() > limit)
        _list.removeLast();
    QDir().mkpath(QFileInfo(_path).absolutePath());
    // QSaveFile replaces the old file only at commit(), so a failed write leaves the earlier list
    // on disk; the list in memory is already updated.
    QSaveFile file(_path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcRecents) << "cannot keep the recent emoji:" << file.errorString();
        return;
    }
    file.write(QJsonDocument(QJsonArray::fromStringList(_list)).toJson(QJsonDocument::Compact));
    if (!file.commit())
        qCWarning(lcRecents) << "cannot keep the recent emoji:" << file.errorString();
}

QString defaultEmojiRecentsPath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/emoji_recent.json");
}
