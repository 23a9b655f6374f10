/*
 * Builds the foot of the log-in screen and starts the update from it. The state is read once, in
 * the constructor, and no signal is followed, so a later change shows only when the widget is made
 * anew. A click on the update button starts a detached task that no longer depends on the button
 * or this line.
 */
#include "screens/auth/app_version_line.h"

#include "api/detached.h"
#include "l10n/l10n.h"
#include "screens/auth/auth_state.h"
#include "state/client_names.h"
#include "toolkit/overlay_host.h"
#include "toolkit/theme.h"
#include "widgets/buttons.h"
#include "widgets/page_update_view.h"
#include "widgets/text_label.h"

#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::TextStyle;

Q_LOGGING_CATEGORY(lcAppVersionLine, "velmora.screens.auth")

namespace {

// The tonal button that fetches the update. The download outlives this screen, which is drawn anew on every
// change: it asks and reports through the window's overlay.
KitButton *updateButton(AuthState &state, const AppUpdate &update) {
    auto *button = new KitButton(
        l10n::trLang(state.language(), QStringLiteral("update_to"), {{QStringLiteral("v"), update.version}}),
        KitButton::Style::filled);
    button->setObjectName(QStringLiteral("app-update"));
    const toolkit::Theme &theme = toolkit::Theme::current();
    button->setAccent(theme.color(ColorRole::secondaryContainer), theme.color(ColorRole::onSecondaryContainer));
    button->setLeadingIcon(QStringLiteral("system_update_alt"), 18);
    // The update is copied into the handler, but the state is captured by reference and must
    // outlive the button and a running installation.
    QObject::connect(button, &QAbstractButton::clicked, button, [button, &state, update] {
        // The lambda captures nothing and takes all it needs as parameters: those are copied into
        // the coroutine, whereas captures would be gone with the temporary lambda at the first
        // suspension. The overlay is looked up at the click, while the button still exists.
        runDetached(
            [](QPointer<QWidget> host, AuthState &state, AppUpdate update) -> QCoro::Task<> {
                if (!host)
                    co_return;
                // Lives in the coroutine, and so stays valid for as long as the installation uses
                // it.
                PageUpdateView view(host);
                co_await state.installUpdate(view, std::move(update));
            }(toolkit::OverlayHost::of(button), state, update),
            lcAppVersionLine(), "update: ");
    });
    return button;
}

} // namespace

QString appVersionText() {
    const PackageInfo running = PackageInfo::running();
    return QStringLiteral("Velmora ") + clientVersionText(running.version, running.build);
}

AppVersionLine::AppVersionLine(AuthState &state, QWidget *parent) : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(2);
    if (const std::optional<AppUpdate> update = state.availableUpdate()) {
        layout->addWidget(updateButton(state, *update), 0, Qt::AlignHCenter);
        // Adds 6 - 2 = 4, which with the layout's own spacing of 2 leaves 6 between the button and
        // the version.
        layout->addSpacing(6 - layout->spacing());
    }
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
