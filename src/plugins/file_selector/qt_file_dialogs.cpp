#include "qt_file_dialogs.h"

#include <QCoroSignal>
#include <QFileDialog>
#include <QPointer>

namespace {

// Shows the dialog without blocking the event loop and answers the chosen paths.
QCoro::Task<QStringList> runDialog(QFileDialog *dialog) {
    QPointer<QFileDialog> guard(dialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    const auto result = co_await qCoro(dialog, &QFileDialog::finished);
    if (!guard || result != QDialog::Accepted)
        co_return QStringList();
    co_return guard->selectedFiles();
}

} // namespace

QString QtFileDialogs::nameFilter(Filter filter) {
    switch (filter) {
    case Filter::picturesAndVideos:
        return QStringLiteral("Pictures and videos (*.png *.jpg *.jpeg *.gif *.webp *.bmp *.heic "
                              "*.mp4 *.mov *.webm *.mkv *.m4v *.avi)");
    case Filter::pictures:
        return QStringLiteral("Pictures (*.png *.jpg *.jpeg *.gif *.webp *.bmp *.heic)");
    case Filter::allFiles:
        break;
    }
    return QStringLiteral("All files (*)");
}

QCoro::Task<QStringList> QtFileDialogs::openFiles(Filter filter) {
    auto *dialog = new QFileDialog(nullptr, QStringLiteral("Select File"));
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilter(nameFilter(filter));
    co_return co_await runDialog(dialog);
}

QCoro::Task<std::optional<QString>> QtFileDialogs::saveFile(QString suggestedName) {
    auto *dialog = new QFileDialog(nullptr);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->selectFile(suggestedName);
    const QStringList chosen = co_await runDialog(dialog);
    if (chosen.isEmpty())
        co_return std::nullopt;
    co_return chosen.first();
}
