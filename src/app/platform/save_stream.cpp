#include "platform/save_and_share.h"

#include "platform/external_activity.h"
#include "platform/file_dialogs.h"

#include <QSaveFile>

#include <stdexcept>

namespace {

[[noreturn]] void fail(const QSaveFile &file) {
    throw std::runtime_error("cannot write " + file.fileName().toStdString() + ": " + file.errorString().toStdString());
}

} // namespace

QCoro::Task<bool> saveStream(QString name, QString, std::function<ByteStream()> open) {
    const auto dialog = [name] { return FileDialogs::instance().saveFile(name); };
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
