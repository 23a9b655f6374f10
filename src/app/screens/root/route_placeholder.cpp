#include "screens/root/route_placeholder.h"

#include "toolkit/theme.h"

#include <QLabel>
#include <QVBoxLayout>

RoutePlaceholder::RoutePlaceholder(const QString &title, QWidget *parent) : QWidget(parent) {
    auto *label = new QLabel(title);
    label->setObjectName(QStringLiteral("routeTitle"));
    label->setFont(toolkit::Theme::current().font(toolkit::TextStyle::titleLarge));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label, 0, Qt::AlignCenter);
}
