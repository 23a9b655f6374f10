#pragma once

#include "platform/file_dialogs.h"

// Qt's own open and save dialogs, shown without blocking the event loop.
class QtFileDialogs final : public FileDialogs {
public:
    QCoro::Task<QStringList> openFiles(Filter filter) override;
    QCoro::Task<std::optional<QString>> saveFile(QString suggestedName) override;

    // The dialog's name filter for the filter.
    static QString nameFilter(Filter filter);
};
