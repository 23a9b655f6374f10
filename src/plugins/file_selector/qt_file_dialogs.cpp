#include "qt_file_dialogs.h"

#include <QCoroSignal>
#include <QFileDialog>
#include <QPointer>

#include <memory>
#include <optional>

namespace {

// Shows the dialog without blocking the event loop and answers the chosen
// paths; nothing when it is cancelled or goes away unanswered.
QCoro::Task<QStringList> runDialog(QFileDialog *dialog) {
    QPointer<QFileDialog> guard(dialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Kept by the connection too: the dialog may answer after this task is gone.
    auto chosen = std::make_shared<std::optional<QStringList>>();
    QObject::connect(dialog, &QFileDialog::finished, dialog, [chosen, dialog](int result) {
        *chosen = result == QDialog::Accepted ? dialog->selectedFiles() : QStringList();
    });
    dialog->open();
    // A dialog destroyed unanswered never finishes: look again now and then.
    while (!*chosen && guard)
        co_await qCoro(guard.data(), &QFileDialog::finished, std::chrono::milliseconds(250));
    co_return chosen->value_or(QStringList());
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
