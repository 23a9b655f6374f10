#include "screens/auth/app_version_line.h"

#include "platform/update_service.h"
#include "screens/auth/auth_state.h"
#include "state/client_names.h"
#include "toolkit/theme.h"
#include "widgets/text_label.h"

#include <QLabel>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::TextStyle;

QString appVersionText() {
    const PackageInfo running = PackageInfo::running();
    return QStringLiteral("Velmora ") + clientVersionText(running.version, running.build);
}

AppVersionLine::AppVersionLine(AuthState &state, QWidget *parent) : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(2);
    QLabel *version = plainTextLabel(appVersionText(), TextStyle::bodySmall, ColorRole::onSurfaceVariant);
    version->setObjectName(QStringLiteral("app-version"));
    version->setAlignment(Qt::AlignHCenter);
    layout->addWidget(version);
    const QString footer = state.footerText();
    if (!footer.isEmpty()) {
        QLabel *line = plainTextLabel(footer, TextStyle::labelSmall, ColorRole::onSurfaceVariant);
        line->setObjectName(QStringLiteral("app-footer"));
        line->setAlignment(Qt::AlignHCenter);
        layout->addWidget(line);
    }
}
