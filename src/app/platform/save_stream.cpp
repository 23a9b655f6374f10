#include "platform/save_and_share.h"

#include "platform/external_activity.h"
#include "platform/file_dialogs.h"

#include <QSaveFile>

#include <stdexcept>

namespace {

constexpr qsizetype longestName = 200;
constexpr qsizetype longestKeptExtension = 16;

qsizetype utf8Length(const QString &text) { return text.toUtf8().size(); }

// The longest start of text of at most bytes of UTF-8, never splitting a character.
QString cutToBytes(const QString &text, qsizetype bytes) {
    qsizetype used = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        const qsizetype width = text.at(end).isHighSurrogate() && end + 1 < text.size() ? 2 : 1;
        const qsizetype size = utf8Length(text.mid(end, width));
        if (used + size > bytes)
            break;
        used += size;
        end += width;
    }
    return text.left(end);
}

[[noreturn]] void fail(const QSaveFile &file) {
    throw std::runtime_error("cannot write " + file.fileName().toStdString() + ": " + file.errorString().toStdString());
}

} // namespace

QString safeSaveName(const QString &name) {
    QString base = name.mid(std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\'))) + 1);
    base.removeIf([](QChar c) { return c.category() == QChar::Other_Control || c.category() == QChar::Other_Format; });
    while (!base.isEmpty() && (base.front() == QLatin1Char('.') || base.front().isSpace()))
        base.remove(0, 1);
    if (utf8Length(base) > longestName) {
        const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
        const QString extension = dot > 0 && base.size() - dot <= longestKeptExtension ? base.mid(dot) : QString();
        base = cutToBytes(base.left(base.size() - extension.size()), longestName - utf8Length(extension)) + extension;
    }
    // A name ending in a space or a dot is easily mistaken, and some file
    // systems drop them; the cut above may leave one at the end.
    while (!base.isEmpty() && (base.back().isSpace() || base.back() == QLatin1Char('.')))
        base.chop(1);
    return base.isEmpty() ? QStringLiteral("fichier") : base;
}

QCoro::Task<bool> saveStream(QString name, QString, std::function<ByteStream()> open) {
    const QString proposed = safeSaveName(name);
    const auto dialog = [proposed] { return FileDialogs::instance().saveFile(proposed); };
    const std::optional<QString> target = co_await ExternalActivity::instance().run(dialog);
    if (!target)
        co_return false;

    // Destroyed without a commit, the temporary file goes and the target stays as it was.
    QSaveFile file(*target);
    if (!file.open(QIODevice::WriteOnly))
        fail(file);
    ByteStream stream = open();
    for (auto chunk = co_await stream.begin(); chunk != stream.end(); co_await ++chunk) {
        if (const QByteArray &bytes = *chunk; file.write(bytes) != bytes.size())
            fail(file);
    }
    if (!file.commit())
        fail(file);
    co_return true;
}
