/*
 * Mirrors the router's stack as widgets. Each changed() signal and each show runs sync(), which
 * compares pages and stack from the bottom up, deletes the pages from the first difference on,
 * builds the missing ones and shows the top one.
 */
#include "router_view.h"

#include <QLabel>

namespace toolkit {

RouterView::RouterView(Router *router, QWidget *parent) : QStackedWidget(parent), _router(router) {
    connect(router, &Router::changed, this, &RouterView::sync);
}

void RouterView::setBuilder(const QString &pattern, Builder builder) { _builders.insert(pattern, std::move(builder)); }
void RouterView::setFallback(Builder builder) { _fallback = std::move(builder); }

void RouterView::showEvent(QShowEvent *event) {
    QStackedWidget::showEvent(event);
    // Added only while no registration is active, so repeated shows add no second handler. The
    // handler answers false when the view is hidden or one page is left.
    if (!_back.active())
        _back = BackDispatcher::of(this).add([this] { return isVisible() && _router->pop(); }, BackDispatcher::router);
    sync();
}

void RouterView::sync() {
    const auto &stack = _router->stack();
    // Keep the pages of the unchanged bottom of the stack, rebuild the rest.
    std::size_t kept = 0;
    // Going from a, b, c to a, d keeps one page: b and c are deleted and d is built. A page whose
    // widget was destroyed elsewhere reads as null and is rebuilt, with the pages above it.
    while (kept < _pages.size() && kept < stack.size() && _pages[kept].location == stack[kept].location &&
           _pages[kept].widget)
        ++kept;
    for (std::size_t i = kept; i < _pages.size(); ++i)
        delete _pages[i].widget.data();
    _pages.resize(kept);
    for (std::size_t i = kept; i < stack.size(); ++i) {
        const RouteMatch &entry = stack[i];
        const Builder &builder = _builders.contains(entry.pattern) ? _builders[entry.pattern] : _fallback;
        QWidget *page = builder ? builder(entry) : new QLabel(entry.path);
        addWidget(page);
        _pages.push_back({entry.location, page});
    }
    if (!_pages.empty())
        setCurrentWidget(_pages.back().widget);
}

} // namespace toolkit
