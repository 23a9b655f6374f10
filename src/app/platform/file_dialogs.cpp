/*
 * Chooses the process's file dialogs afresh at each request, so a change takes effect from the
 * next instance() call. The fallback logs a warning and completes at once.
 */
#include "platform/file_dialogs.h"

#include "platform/platform_logging.h"

namespace {

// Where no file selector exists: nothing is ever chosen.
class NoFileDialogs final : public FileDialogs {
public:
    QCoro::Task<QStringList> openFiles(Filter) override {
        qCWarning(lcPlatform) << "no file selector: nothing to open";
        co_return QStringList();
    }
    QCoro::Task<std::optional<QString>> saveFile(QString) override {
        qCWarning(lcPlatform) << "no file selector: nothing is saved";
        co_return std::nullopt;
    }
};

std::shared_ptr<FileDialogs> installedDialogs;
// Not owned: the object must outlive its use here, and passing null to replace() brings the
// installed dialogs back.
FileDialogs *replacedDialogs = nullptr;

} // namespace

FileDialogs &FileDialogs::instance() {
    static NoFileDialogs none;
    if (replacedDialogs)
        return *replacedDialogs;
    return installedDialogs ? *installedDialogs : none;
}

void FileDialogs::install(std::shared_ptr<FileDialogs> dialogs) { installedDialogs = std::move(dialogs); }

void FileDialogs::replace(FileDialogs *dialogs) { replacedDialogs = dialogs; }
