#pragma once

#include "platform/file_dialogs.h"

// The desktop portal's file chooser (org.freedesktop.portal.FileChooser):
// the desktop shows its own dialog, outside the application, and answers
// with the chosen files. A failure of the portal raises.
class PortalFileDialogs final : public FileDialogs {
public:
    QCoro::Task<QStringList> openFiles(Filter filter) override;
    QCoro::Task<std::optional<QString>> saveFile(QString suggestedName) override;
};

// The portal's file chooser where the session offers the portal, else Qt's
// own dialogs; asked anew at each dialog.
class DesktopFileDialogs final : public FileDialogs {
public:
    QCoro::Task<QStringList> openFiles(Filter filter) override;
    QCoro::Task<std::optional<QString>> saveFile(QString suggestedName) override;

private:
    FileDialogs &_chosen();
};
