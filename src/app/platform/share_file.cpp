#include "platform/save_and_share.h"

#include "platform/external_activity.h"
#include "platform/file_dialogs.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSaveFile>
#include <QWidget>
#include <QWindow>

#include <stdexcept>

namespace {

// Saves the file where the user chooses and puts its path on the clipboard,
// so that it can be pasted into whatever the user shares it with.
class SaveAndCopyPath final : public ShareSheet {
public:
    QCoro::Task<> share(ShareRequest request) override {
        // The name comes from a peer: only a plain, safe file name is proposed.
        const QString name = safeSaveName(request.name);
        const auto dialog = [name] { return FileDialogs::instance().saveFile(name); };
        const std::optional<QString> target = co_await ExternalActivity::instance().run(dialog);
        if (!target)
            co_return;
        QSaveFile file(*target);
        if (!file.open(QIODevice::WriteOnly) || file.write(request.bytes) != request.bytes.size() || !file.commit())
            throw std::runtime_error("cannot write " + target->toStdString() + ": " + file.errorString().toStdString());
        if (auto *clipboard = QGuiApplication::clipboard())
            clipboard->setText(*target);
    }
};

ShareSheet *replaced = nullptr;

} // namespace

ShareSheet &ShareSheet::instance() {
    static SaveAndCopyPath sheet;
    return replaced ? *replaced : sheet;
}

void ShareSheet::replace(ShareSheet *sheet) { replaced = sheet; }

QCoro::Task<> shareFile(QByteArray bytes, QString mime, QString name, std::optional<QRect> origin,
                        std::optional<QString> text) {
    ShareRequest request{std::move(bytes), std::move(mime), std::move(name), std::nullopt,
                         origin ? *origin : _screenMiddle()};
    if (text && !text->trimmed().isEmpty())
        request.text = text->trimmed();
    co_await ShareSheet::instance().share(std::move(request));
}

std::optional<QRect> widgetRect(const QWidget *element) {
    if (!element || !element->testAttribute(Qt::WA_WState_Created) || element->size().isEmpty())
        return std::nullopt;
    return QRect(element->mapToGlobal(QPoint(0, 0)), element->size());
}

QRect _screenMiddle() {
    const QWindowList windows = QGuiApplication::topLevelWindows();
    if (windows.isEmpty())
        return QRect(0, 0, 1, 1);
    // QWindow sizes are logical already (physical size over the pixel ratio).
    const QSize size = windows.first()->size();
    return QRect(size.width() / 2, size.height() / 3, 1, 1);
}
