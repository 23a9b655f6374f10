#pragma once

#include "platform/url_launcher.h"

// Opens addresses through the desktop: the OpenURI portal where the session
// offers one, else xdg-open. Each address is checked again here, whatever
// the caller checked.
class DesktopUrlLauncher final : public UrlLauncher {
public:
    bool launch(const QUrl &url) override;
};
