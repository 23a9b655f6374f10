#pragma once

#include "back_dispatcher.h"
#include "router.h"

#include <QHash>
#include <QPointer>
#include <QStackedWidget>

#include <functional>
#include <vector>

namespace toolkit {

// Shows the router's top page. Pages are built by the builder of their
// pattern and kept while their entry stays on the stack; a back request pops
// the stack when it can.
class RouterView : public QStackedWidget {
    Q_OBJECT
public:
    using Builder = std::function<QWidget *(const RouteMatch &)>;

    RouterView(Router *router, QWidget *parent = nullptr);

    // The builder for a pattern's pages; `fallback` builds pages of unknown paths.
    void setBuilder(const QString &pattern, Builder builder);
    void setFallback(Builder builder);

    Router *router() const { return _router; }
    QWidget *currentPage() const { return currentWidget(); }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void sync();

    struct Page {
        QString location;
        QPointer<QWidget> widget;
    };
    Router *_router;
    QHash<QString, Builder> _builders;
    Builder _fallback;
    std::vector<Page> _pages;
    BackDispatcher::Registration _back;
};

} // namespace toolkit
