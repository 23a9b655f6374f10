#pragma once

#include <QString>
#include <QStringList>

// The recently used emoji, the latest first, kept in a file of their own so
// that every picker of the program (and its next start) sees them.
class EmojiRecents {
public:
    // How many are kept; the recent tab shows at most as many as its configuration says.
    static constexpr qsizetype limit = 28;

    explicit EmojiRecents(QString path);

    const QStringList &list() const { return _list; }
    // Puts the emoji first (moving it when it was there already) and writes the file.
    void use(const QString &emoji);

private:
    QString _path;
    QStringList _list;
};

// The recent list's file in the program's data folder.
QString defaultEmojiRecentsPath();
