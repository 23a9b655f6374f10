/*
 * Builds the top-level view and ties it to the application state and the platform. Service hooks
 * and the state's change signal lead into the view; onStateChanged() then brings language, theme,
 * visible page, lock gate and router in line, in that order. The router's guard asks redirectFor()
 * with flags read afresh, so navigation and state changes obey the same rules. The routed pages
 * nest from the outside in: keyboard handling, idle watch, lock layer, router view. The service
 * hooks hold the view's address, so the destructor has to clear them.
 */
#include "screens/root/root_view.h"

#include "calls/call_service.h"
#include "calls/ui/call_overlay.h"
#include "calls/ui/calls_screen.h"
#include "l10n/l10n.h"
#include "platform/desktop_service.h"
#include "platform/push_services.h"
#include "platform/update_service.h"
#include "screens/encryption/e2ee_setup_screen.h"
#include "screens/help/contact_team_page.h"
#include "screens/lock/app_lock_screen.h"
#include "screens/lock/idle_watch.h"
#include "screens/lock/locked_area.h"
#include "screens/contacts/contacts_routes.h"
#include "screens/groups/group_routes.h"
#include "screens/auth/app_auth_state.h"
#include "screens/auth/auth_routes.h"
#include "screens/home/chat_routes.h"
#include "screens/root/app_kit_state.h"
#include "screens/lock/app_lock_access.h"
#include "screens/root/build_theme.h"
#include "screens/root/route_placeholder.h"
#include "screens/account/account_routes.h"
#include "screens/root/routes.h"
#include "screens/share/share_screen.h"
#include "state/app_state.h"
#include "state/device_settings.h"
#include "toolkit/desktop_appearance.h"
#include "toolkit/router.h"
#include "toolkit/router_view.h"
#include "toolkit/snack_bar_host.h"
#include "widgets/app_shell.h"
#include "widgets/buttons.h"
#include "widgets/keyboard_dismiss.h"
#include "widgets/kit_state.h"
#include "widgets/page_update_view.h"
#include "widgets/parent_back.h"
#include "widgets/restriction.h"

#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>

using namespace std::chrono_literals;

GuardFlags guardFlagsOf(const AppState &state) {
    GuardFlags flags;
    flags.ready = state.ready();
    flags.loggedIn = state.loggedIn();
    flags.needsE2EESetup = state.needsE2EESetup();
    flags.needsSecretCode = state.needsSecretCode();
    flags.needsOnboarding = state.needsOnboarding();
    flags.needsTerms = state.needsTerms();
    return flags;
}

// The order of the body matters. The guard is set before the first navigation, the pages exist
// before the signals are connected, because onStateChanged() uses the page stack, the lock layer
// and the idle watch, and the navigation to "/" comes last, once language and theme are in place.
RootView::RootView(AppState &state, QWidget *parent)
    : QWidget(parent), _state(state), _kit(new AppKitState(state, this)),
      _lockAccess(std::make_unique<AppLockAccess>(state)), _router(new toolkit::Router(appRoutePatterns(), this)) {
    KitState::setCurrent(_kit);
    // The desktop's settings are read once: each read asks the session bus.
    _systemDark = toolkit::desktopPrefersDark().value_or(false);
    // A desktop that gives no answer counts as one without the preference.
    _systemReducesMotion = toolkit::desktopReducesMotion().value_or(false);

    // The flags are read inside the lambda, at each call, so the guard never decides on the state
    // as it was at construction.
    _router->setGuard([this](const QString &path) { return redirectFor(path, guardFlagsOf(_state)); });
    // This hook is not tied to the view's lifetime, so it holds the state through a QPointer and
    // does nothing once the state is gone.
    RestrictionPage::setContactTeam([state = QPointer<AppState>(&state)](QWidget *context, const QString &subject) {
        if (state)
            state->detach(openContactTeam(context, *state, subject), "contact: ");
    });

    auto *progress = new QProgressBar;
    // An empty range turns the bar into a busy indicator without a percentage.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setMaximumWidth(160);
    _progressPage = new QWidget;
    auto *progressLayout = new QVBoxLayout(_progressPage);
    progressLayout->addWidget(progress, 0, Qt::AlignCenter);

    _offlinePage = makeOfflinePage();
    // makeLockedPages() runs while the arguments are evaluated, so the router view and _lockLayer
    // exist before the watch does. It needs _router and _lockAccess, which the initialiser list
    // has already made.
    _idleWatch = new LockedChatsIdleWatch(*_lockAccess, state.clock(), [this] { closeIdleLocks(); },
                                          makeLockedPages());
    _state.onActivity = [watch = QPointer<LockedChatsIdleWatch>(_idleWatch)] {
        if (watch)
            watch->activity();
    };
    _routedPage = new KeyboardDismiss(_idleWatch);

    auto *content = new QWidget;
    _pages = new QStackedLayout(content);
    _pages->addWidget(_progressPage);
    _pages->addWidget(_offlinePage);
    _pages->addWidget(_routedPage);
    // Every call view lies above the whole application, the app-lock gate included.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // With a call service the overlay takes the content in and stands in its place in the layout;
    // without one the content is added directly.
    if (CallService *calls = _state.calls())
        outer->addWidget(new CallOverlay(*calls, _state, content));
    else
        outer->addWidget(content);

    connect(&state, &AppState::changed, this, &RootView::onStateChanged);
    connect(_router, &toolkit::Router::changed, this, &RootView::relockOutside);
    connectPlatform();
    // The first page is built in the interface's language and theme, not
    // rebuilt into them on a later turn after showing the defaults.
    applyLanguage();
    applyTheme();
    _router->go(QStringLiteral("/"));
    onStateChanged();
}

// The desktop, push and share services are reached through instance() and do not belong to the
// view, so a hook left behind would call into a destroyed object. _routedPage is deleted by hand
// because QWidget's own destructor removes children only after this class's members, _lockAccess
// among them, are gone.
RootView::~RootView() {
    _state.onActivity = nullptr;
    _state.onBlockStatus = nullptr;
    auto &desktop = DesktopService::instance();
    desktop.openRoute = nullptr;
    desktop.currentRoute = nullptr;
    desktop.onFocus = nullptr;
    desktop.declineCall = nullptr;
    desktop.answerCall = nullptr;
    desktop.hangUp = nullptr;
    auto &push = PushService::instance();
    push.openRoute = nullptr;
    push.onSync = nullptr;
    push.onCallPush = nullptr;
    push.answerCall = nullptr;
    ApplePushService::instance().openRoute = nullptr;
    ShareIntentService::instance().unlisten(_shareListener);
    // The lock screens go before the access they use.
    delete _routedPage;
    // Cleared only while it is still this view's, so that a kit state set by someone else since
    // then stays.
    if (KitState::current() == _kit)
        KitState::setCurrent(nullptr);
}

// A hook added here needs its reset in the destructor. The hooks for answering and hanging up
// exist only when the state has a call service, while the destructor resets them either way, which
// does no harm.
void RootView::connectPlatform() {
    const auto open = [this](const QString &path) { openRoute(path); };
    auto &desktop = DesktopService::instance();
    desktop.openRoute = open;
    desktop.currentRoute = [this] { return _router->currentPath(); };
    desktop.onFocus = [this] { _state.refreshUi(); };
    desktop.declineCall = [this](const QString &callId) { _state.detach(_state.endCallFromSystem(callId), "decline: "); };
    auto &push = PushService::instance();
    push.openRoute = open;
    push.onSync = [this] { _state.detach(_state.sync(), "sync: "); };
    push.onCallPush = [this] { _state.onCallPush(); };
    if (CallService *calls = _state.calls()) {
        const auto answer = [calls](const QString &callId) { calls->answerFromNotification(callId); };
        desktop.answerCall = answer;
        push.answerCall = answer;
        desktop.hangUp = [calls] { return calls->hangup(); };
    }
    ApplePushService::instance().openRoute = open;
    // The returned number is the only handle for ending the subscription, so it is kept for
    // unlisten(). A new share runs the whole state update, which ends in followPlatformRequests()
    // for a ready, signed-in state.
    _shareListener = ShareIntentService::instance().listen([this] { onStateChanged(); });
    _state.onBlockStatus = [this](const QString &name, bool blocked) { showBlockStatus(name, blocked); };
}

// Without a snack bar host for this view the message is dropped; otherwise it stays for six
// seconds.
void RootView::showBlockStatus(const QString &name, bool blocked) {
    auto *host = toolkit::SnackBarHost::of(this);
    if (!host)
        return;
    const QString key = blocked ? QStringLiteral("block_status_blocked") : QStringLiteral("block_status_unblocked");
    host->show({l10n::trLang(_state.locale(), key, {{QStringLiteral("name"), name}}), 6s, {}});
}

void RootView::openRoute(const QString &path) {
    if (_state.loggedIn())
        _router->go(path);
}

QWidget *RootView::makeOfflinePage() {
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    const QString language = _state.locale();
    auto *title = new QLabel(l10n::trLang(language, QStringLiteral("offline_title")));
    title->setFont(toolkit::Theme::current().font(toolkit::TextStyle::titleLarge));
    auto *text = new QLabel(l10n::trLang(language, QStringLiteral("err_network")));
    text->setWordWrap(true);
    auto *retry = new KitButton(l10n::trLang(language, QStringLiteral("retry")), KitButton::Style::filled);
    connect(retry, &QAbstractButton::clicked, this, [this] { _state.detach(_state.init(), "retry: "); });
    layout->addStretch();
    // The three children have different types, and the braced list needs a single one, hence the
    // casts.
    for (QWidget *child : {static_cast<QWidget *>(title), static_cast<QWidget *>(text), static_cast<QWidget *>(retry)})
        layout->addWidget(child, 0, Qt::AlignHCenter);
    layout->addStretch();
    return page;
}

// The way back is handed over only if the router can pop or the path has a parent; otherwise the
// function stays empty. At the click, pop() is tried first and the parent is looked up from the
// path current at that moment, not from the one the page was built for.
QWidget *RootView::makePlaceholder(const QString &title, const QString &path) {
    std::function<void()> back;
    if (_router->canPop() || backParent(path, KitState::current()))
        back = [router = QPointer<toolkit::Router>(_router)] {
            // Queued: the page goes with the navigation.
            QMetaObject::invokeMethod(router, [router] {
                if (router && !router->pop())
                    if (const auto parent = backParent(router->currentPath(), KitState::current()))
                        router->go(*parent);
            }, Qt::QueuedConnection);
        };
    QWidget *page = new ParentBack(new RoutePlaceholder(title, std::move(back)), _router);
    // A signed-in user's page keeps the navigation of its section beside it.
    if (const auto section = shellSectionOf(path); section && _state.loggedIn())
        page = new AppShell(_state, _router, *section, page);
    return page;
}

// Every route gets a placeholder first and the screens are mounted afterwards. Keep that order:
// "/share" and "/setup-encryption" are in appRoutes() too, and reversed, the placeholder would be
// the last builder given for them.
QWidget *RootView::makeRoutedPages() {
    auto *view = new toolkit::RouterView(_router);
    for (const auto &route : appRoutes()) {
        // The title key is copied into the builder, but translated only when the page is built, so
        // the title has the language of that time.
        view->setBuilder(route.pattern, [this, key = route.titleKey](const toolkit::RouteMatch &match) -> QWidget * {
            return makePlaceholder(l10n::trLang(_state.locale(), key), match.path);
        });
    }
    mountChatScreens(*view, _state);
    mountContactsScreens(*view, _state);
    mountCallsScreen(*view, _state);
    mountGroupScreens(*view, _state);
    mountAccountPages(*view, _state, *_lockAccess);
    view->setBuilder(QStringLiteral("/share"), [this](const toolkit::RouteMatch &) -> QWidget * {
        return new ShareScreen(_state, _router);
    });
    view->setBuilder(QStringLiteral("/setup-encryption"), [this](const toolkit::RouteMatch &) -> QWidget * {
        return new ParentBack(new E2EESetupScreen(_state), _router);
    });
    // A path that no pattern covers has no title key, so the path itself serves as the title.
    view->setFallback([this](const toolkit::RouteMatch &match) -> QWidget * {
        return makePlaceholder(match.path, match.path);
    });
    mountAuthRoutes(*view, *_router, *new AppAuthState(_state, this));
    return view;
}

QWidget *RootView::makeLockedPages() {
    auto *pages = new QWidget;
    _lockLayer = new QStackedLayout(pages);
    // StackAll keeps all layers visible with the current one on top, so the pages stay alive
    // beneath the gate instead of being hidden by it.
    _lockLayer->setStackingMode(QStackedLayout::StackAll);
    _lockLayer->addWidget(makeRoutedPages());
    return pages;
}

// Runs on each state change and acts only on a transition: _appLockScreen tells whether the gate
// is up, so a repeated call while locked does not stack a second one.
void RootView::showAppLockGate() {
    const bool locked = _state.loggedIn() && _state.appLocked();
    if (locked && !_appLockScreen) {
        _appLockScreen = new AppLockScreen(*_lockAccess, _state.clock(), _state.locale());
        _appLockScreen->setObjectName(QStringLiteral("appLockGate"));
        _lockLayer->addWidget(_appLockScreen);
        _lockLayer->setCurrentWidget(_appLockScreen);
    } else if (!locked && _appLockScreen) {
        // The screen may be inside its own unlock.
        _appLockScreen->hide();
        // Deletion waits for the event loop, but the pointer is cleared at once, so a lock that
        // follows immediately gets a new gate.
        _appLockScreen->deleteLater();
        _appLockScreen = nullptr;
    }
}

// Inside the locked area the navigation does the closing: the router's change reaches
// relockOutside(), which finds the path outside and closes the locks. Elsewhere no navigation is
// needed and they are closed directly.
void RootView::closeIdleLocks() {
    if (inLockedArea(_kit, _router->currentPath()))
        _router->go(QStringLiteral("/"));
    else
        _state.closeLocks();
}

void RootView::relockOutside() {
    if (!_state.locksOpen() || inLockedArea(_kit, _router->currentPath()))
        return;
    // After the navigation under way.
    QMetaObject::invokeMethod(
        this, [this] { _state.closeLocks(); }, Qt::QueuedConnection);
}

// Readiness is tested first, so a state that is offline but not yet ready still shows the progress
// page.
void RootView::showCurrentPage() {
    QWidget *page = !_state.ready() ? _progressPage : _state.offline() ? _offlinePage : _routedPage;
    _pages->setCurrentWidget(page);
}

// The desktop's dark preference counts only in system mode, whereas reduced motion applies if
// either the desktop or the device setting asks for it. _appliedTheme starts empty and equals no
// choice, so the first call sets a theme; later calls do so only when one of the three values
// differs.
void RootView::applyTheme() {
    const bool dark = _state.themeMode() == ThemeMode::dark || (_state.themeMode() == ThemeMode::system && _systemDark);
    const bool reduceMotion = _systemReducesMotion || _state.device().reduceMotion();
    const ThemeChoice choice{dark, _state.accent(), reduceMotion};
    if (_appliedTheme == choice)
        return;
    // Recorded before the theme is set, so a call that came back here meanwhile would find nothing
    // to do.
    _appliedTheme = choice;
    toolkit::Theme::setCurrent(buildTheme(dark, choice.accent, reduceMotion));
}

// Language and theme come before the page switch, so that a page is not shown in the old ones. The
// router is refreshed before platform requests are followed, which lets the guard settle the
// current path first. Requests that arrive before the state is ready and signed in are not fetched
// here until a later change.
void RootView::onStateChanged() {
    auto &desktop = DesktopService::instance();
    desktop.setLanguage(_state.locale());
    applyLanguage();
    desktop.setUnread(_state.loggedIn() ? _state.totalUnread() : 0, _state.device().iconBadge());
    applyTheme();
    showCurrentPage();
    showAppLockGate();
    _idleWatch->stateChanged();
    _router->refresh();
    if (_state.ready() && _state.loggedIn())
        followPlatformRequests();
    offerUpdate();
}

void RootView::applyLanguage() {
    // Every page translates through its locale: the interface language's. The
    // window speaks it too, for what its hosts show above the pages (dialogs,
    // sheets, pages, snack bars): made before the language was known, it
    // keeps the desktop's otherwise. A page made without a parent takes the default.
    const QString language = _state.locale();
    if (l10n::languageOf(QLocale()) != language)
        QLocale::setDefault(QLocale(language));
    // While the view has no parent, window() is the view itself. Locales are set only on a
    // difference, because setLocale() passes a change event down to the children and this runs on
    // every state change.
    for (QWidget *widget : {static_cast<QWidget *>(this), window()})
        if (l10n::languageOf(widget->locale()) != language)
            widget->setLocale(QLocale(language));
}

void RootView::changeEvent(QEvent *event) {
    // Put into a window, the view brings it the interface language.
    if (event->type() == QEvent::ParentChange)
        applyLanguage();
    QWidget::changeEvent(event);
}

// Compares for a different build, not a higher one. After build 120 was offered, further changes
// that still carry 120 return early, and 121 is offered again. The memory lasts as long as this
// view.
void RootView::offerUpdate() {
    const std::optional<AppUpdate> &update = _state.update();
    if (!update || update->build == _promptedBuild || !_state.updates())
        return;
    // Noted before the timer fires, so that several changes in one turn queue a single prompt.
    _promptedBuild = update->build;
    // After this turn: the change that brought the update may be rebuilding the pages.
    QTimer::singleShot(0, this, [this, offered = *update] {
        // The coroutine takes its values as parameters, not captures: parameters are moved into
        // its frame, while the lambda object is gone at the end of this statement, before the
        // prompt has finished. The update service comes by reference and must outlive the prompt.
        _state.detach(
            [](QPointer<QWidget> context, UpdateService &updates, AppUpdate offered) -> QCoro::Task<> {
                if (!context)
                    co_return;
                PageUpdateView view(context);
                co_await updates.prompt(view, std::move(offered));
            }(_routedPage, *_state.updates(), offered),
            "update: ");
    });
}

// Routes and shares are followed on the next turn, because this runs inside a state change; a
// pending call is answered straight away.
void RootView::followPlatformRequests() {
    // Navigation asked for during a notification waits for the next turn.
    auto &push = PushService::instance();
    if (const std::optional<QString> route = push.takePendingOpen())
        QTimer::singleShot(0, this, [this, path = *route] { openRoute(path); });
    if (const std::optional<QString> callId = push.takePendingAnswer(); callId && _state.calls())
        _state.calls()->answerFromNotification(*callId);
    if (ShareIntentService::instance().pending()) {
        QTimer::singleShot(0, this, [this] {
            // Checked when the timer fires, since several state changes may each queue this step
            // while a share is pending. The first one navigates and the others find the path
            // already there.
            if (_router->currentPath() != u"/share")
                _router->go(QStringLiteral("/share"));
        });
    }
}
