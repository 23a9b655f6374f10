/*
 * Puts the page bar above a stretch, which keeps it at the top edge, and hands the back function
 * on even when it is empty.
 */
#include "screens/root/route_placeholder.h"

#include "screens/home/chat_page_bar.h"

#include <QVBoxLayout>

RoutePlaceholder::RoutePlaceholder(const QString &title, std::function<void()> back, QWidget *parent)
    : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget *bar = chatPageBar(this, title, std::move(back), false);
    bar->setObjectName(QStringLiteral("routeTitle"));
    layout->addWidget(bar);
    layout->addStretch();
}
