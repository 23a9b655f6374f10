#pragma once

#include "screens/root/redirect_guard.h"
#include "state/accent_color.h"
#include "toolkit/theme.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class AppKitState;
class AppLockAccess;
class AppLockScreen;
class AppState;
class LockedChatsIdleWatch;
class QStackedLayout;
namespace toolkit {
class Router;
class RouterView;
} // namespace toolkit

// The guard flags as the application state holds them now.
GuardFlags guardFlagsOf(const AppState &state);

// The top of the window: a progress page until the state is ready, the
// offline page with a retry, or the routed pages under the app-lock gate,
// all inside the locked chats' idle watch. The redirect guard runs again on
// every change of the state, and the theme, the tray's language and unread
// count follow it. Leaving the locked area closes the locked chats.
class RootView : public QWidget {
    Q_OBJECT
public:
    explicit RootView(AppState &state, QWidget *parent = nullptr);
    ~RootView() override;

    toolkit::Router &router() const { return *_router; }
    // Replaces the stack with the path; only for a signed-in user (toasts and
    // notifications use it).
    void openRoute(const QString &path);

protected:
    void changeEvent(QEvent *event) override;

private:
    void onStateChanged();
    // The interface language for the view, its window and the pages made without a parent.
    void applyLanguage();
    // Installs the hooks of the desktop, push and share services and of the state.
    void connectPlatform();
    // Routes, answered calls and shares that the platform asked for meanwhile.
    void followPlatformRequests();
    // Asks once for each newer build that the update check finds whether to install it.
    void offerUpdate();
    void showBlockStatus(const QString &name, bool blocked);
    void showCurrentPage();
    void applyTheme();
    QWidget *makeOfflinePage();
    QWidget *makeRoutedPages();
    // The page of a route whose screen is not built yet, with its way back and its section's navigation.
    QWidget *makePlaceholder(const QString &title, const QString &path);
    QWidget *makeLockedPages();
    // Shows the app-lock gate while a signed-in user's application is locked.
    void showAppLockGate();
    // The idle watch's action: out of the locked area, which closes the locked chats.
    void closeIdleLocks();
    void relockOutside();

    AppState &_state;
    AppKitState *_kit;
    std::unique_ptr<AppLockAccess> _lockAccess;
    int _shareListener = 0;
    toolkit::Router *_router;
    QStackedLayout *_pages;
    QWidget *_progressPage;
    QWidget *_offlinePage;
    QWidget *_routedPage;
    LockedChatsIdleWatch *_idleWatch = nullptr;
    QStackedLayout *_lockLayer = nullptr;
    QPointer<AppLockScreen> _appLockScreen;
    bool _systemDark = false;
    bool _systemReducesMotion = false;
    struct ThemeChoice {
        bool dark;
        AccentColor accent;
        bool reduceMotion;
        bool operator==(const ThemeChoice &) const = default;
    };
    std::optional<ThemeChoice> _appliedTheme;
    std::optional<qint64> _promptedBuild;
};
