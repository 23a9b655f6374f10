#pragma once

#include "screens/root/redirect_guard.h"
#include "state/accent_color.h"
#include "toolkit/theme.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class AppKitState;
class AppState;
class QStackedLayout;
namespace toolkit {
class Router;
class RouterView;
} // namespace toolkit

// The guard flags as the application state holds them now.
GuardFlags guardFlagsOf(const AppState &state);

// The top of the window: a progress page until the state is ready, the
// offline page with a retry, or the routed pages. The redirect guard runs
// again on every change of the state, and the theme, the tray's language and
// unread count follow it.
class RootView : public QWidget {
    Q_OBJECT
public:
    explicit RootView(AppState &state, QWidget *parent = nullptr);
    ~RootView() override;

    toolkit::Router &router() const { return *_router; }
    // Replaces the stack with the path; only for a signed-in user (toasts and
    // notifications use it).
    void openRoute(const QString &path);

private:
    void onStateChanged();
    void showCurrentPage();
    void applyTheme();
    QWidget *makeOfflinePage();
    QWidget *makeRoutedPages();

    AppState &_state;
    AppKitState *_kit;
    toolkit::Router *_router;
    QStackedLayout *_pages;
    QWidget *_progressPage;
    QWidget *_offlinePage;
    QWidget *_routedPage;
    bool _systemDark = false;
    bool _systemReducesMotion = false;
    struct ThemeChoice {
        bool dark;
        AccentColor accent;
        bool reduceMotion;
        bool operator==(const ThemeChoice &) const = default;
    };
    std::optional<ThemeChoice> _appliedTheme;
};
