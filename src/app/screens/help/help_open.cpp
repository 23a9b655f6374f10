/*
 * Brings help pages onto the screen and takes them off again. Pages go through pushHelpPage(),
 * onto the nearest SettingsStack or into a new stack shown by the overlay host. Routed
 * destinations go through leaveForRoute(), which finds the router at once but clears the overlay
 * and routes later, from the event loop. openAssistant() puts its question into the state before
 * it takes that path.
 */
#include "screens/help/help_open.h"

#include "screens/help/help_article_page.h"
#include "screens/help/help_screen.h"
#include "screens/root/root_view.h"
#include "state/app_state.h"
#include "state/help_article.h"
#include "toolkit/overlay_host.h"
#include "toolkit/router.h"
#include "widgets/settings_page.h"
#include "widgets/settings_stack.h"

#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcHelpOpen, "velmora.screens.help")

namespace {

// Walks up the parents first; for a context outside the RootView's own subtree it then searches
// the whole window downwards.
toolkit::Router *windowRouter(QWidget *context) {
    if (!context)
        return nullptr;
    for (QWidget *widget = context; widget; widget = widget->parentWidget())
        if (auto *root = qobject_cast<RootView *>(widget))
            return &root->router();
    RootView *root = context->window()->findChild<RootView *>();
    return root ? &root->router() : nullptr;
}

}  // namespace

QCoro::Task<> pushHelpPage(QWidget *context, QWidget *page) {
    if (SettingsStack *stack = context ? SettingsStack::nearest(context) : nullptr) {
        co_await stack->push(page);
        co_return;
    }
    toolkit::OverlayHost *host = context ? toolkit::OverlayHost::of(context) : nullptr;
    // The page belongs to this function from the call on: with neither a stack nor a host to show
    // it, it is deleted here.
    if (!host) {
        delete page;
        co_return;
    }
    auto *stack = new SettingsStack(page);
    stack->setObjectName(QStringLiteral("help-stack"));
    stack->setAutoFillBackground(true);
    if (auto *scaffold = qobject_cast<SettingsScaffold *>(page))
        scaffold->showBack([stack] { toolkit::OverlayHost::finish(stack, {}); });
    const toolkit::OverlayHost::Options options{toolkit::OverlayHost::Kind::page, {}, nullptr};
    co_await host->show(stack, options);
}

void leaveForRoute(QWidget *context, const QString &path, RouteStep step) {
    const QPointer<toolkit::Router> router = windowRouter(context);
    // Router and host are looked up now, while the context is still there, and held weakly because
    // either may be gone when the queued call runs.
    const QPointer<toolkit::OverlayHost> host = context ? toolkit::OverlayHost::of(context) : nullptr;
    if (!router)
        return;
    QMetaObject::invokeMethod(router, [router, host, path, step] {
        // Stops when the overlay is empty, is gone or does not dismiss its top page; the route is
        // still taken if the router is left.
        while (host && host->depth() > 0 && host->dismissTop()) {
        }
        if (!router)
            return;
        if (step == RouteStep::push)
            router->push(path);
        else
            router->go(path);
    }, Qt::QueuedConnection);
}

QCoro::Task<> openHelp(QWidget *context, AppState &state) {
    co_await pushHelpPage(context, new HelpScreen(state));
}

QCoro::Task<> openHelpArticle(QWidget *context, AppState &state, QString id) {
    QList<HelpArticle> articles;
    try {
        // Loading may throw; the failure is logged and the task ends normally with no page shown.
        articles = HelpArticle::all();
    } catch (const std::exception &error) {
        qCWarning(lcHelpOpen) << "help articles:" << error.what();
        co_return;
    }
    // The context may be destroyed while an article's page is open, so it is checked before each
    // push. A null context shows nothing.
    const QPointer<QWidget> guard(context);
    for (const HelpArticle &article : articles) {
        if (article.id != id)
            continue;
        if (!guard)
            co_return;
        co_await pushHelpPage(guard, new HelpArticlePage(state, article));
    }
}

void openAssistant(QWidget *context, AppState &state, const QString &question) {
    state.assistantDraft = question;
    leaveForRoute(context, QStringLiteral("/assistant"), RouteStep::go);
}

void closeHelpPage(QWidget *page) {
    SettingsStack *stack = SettingsStack::nearest(page);
    // Pops only when the page is the one on top, so no other page is popped in its place;
    // otherwise the overlay is asked to finish it.
    if (stack && stack->currentWidget() == page && stack->pop())
        return;
    toolkit::OverlayHost::finish(page, {});
}
