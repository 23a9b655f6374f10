/*
 * Builds a new QFileDialog for each question and lets runDialog show it and collect the paths.
 * openFiles and saveFile only set the dialog up; runDialog opens it, awaits the answer, reads the
 * paths and deletes it. A cancelled dialog comes back as an empty list.
 */
#include "qt_file_dialogs.h"

#include "platform/dialog_answer.h"

#include <QFileDialog>
#include <QPointer>

namespace {

// Shows the dialog without blocking the event loop and answers the chosen
// paths; a dialog destroyed before it finished answers as cancelled. It is
// deleted once its answer has been read.
QCoro::Task<QStringList> runDialog(QFileDialog *dialog) {
    // The dialog can be destroyed during the wait, which would leave the raw pointer dangling; the
    // QPointer becomes null instead.
    QPointer<QFileDialog> shown(dialog);
    DialogAnswer answer(dialog);
    dialog->open();
    const int result = co_await answer;
    if (!shown)
        co_return QStringList();
    const QStringList chosen = result == QDialog::Accepted ? shown->selectedFiles() : QStringList();
    // Deletion waits for the event loop, since this code may be resumed from within one of the
    // dialog's own signals.
    shown->deleteLater();
    co_return chosen;
}

} // namespace

// The portal's filterOf splits these texts, so each must stay a name followed by globs in one pair
// of brackets, separated by spaces.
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
    // AnyFile accepts a name that does not exist yet, as saving a new file needs.
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->selectFile(suggestedName);
    const QStringList chosen = co_await runDialog(dialog);
    if (chosen.isEmpty())
        co_return std::nullopt;
    co_return chosen.first();
}
