#include "widgets/settings_page.h"

#include "toolkit/theme.h"
#include "widgets/common.h"
#include "widgets/settings_colors.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

namespace {

QWidget *scrollingColumn(const QList<QWidget *> &children) {
    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("settings-column"));
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 8, 0, 32);
    layout->setSpacing(0);
    for (QWidget *child : children)
        layout->addWidget(child);
    layout->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *body = new PageBody(column, SettingsPage::kMaxWidth);
    body->setAutoFillBackground(false);
    scroll->setWidget(body);
    return scroll;
}

QLabel *pageTitle(const QString &title) {
    QLabel *label = plainTextLabel(title, TextStyle::titleLarge, ColorRole::onSurface);
    label->setWordWrap(false);
    return label;
}

} // namespace

SettingsScaffold::SettingsScaffold(QWidget *title, QWidget *body, const QList<QWidget *> &actions, QWidget *parent)
    : QWidget(parent) {
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("settings-title-bar"));
    bar->setMinimumHeight(64);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(16, 8, 8, 8);
    barLayout->setSpacing(8);
    barLayout->addWidget(title, 1);
    for (QWidget *action : actions)
        barLayout->addWidget(action);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(body, 1);
}

void SettingsScaffold::paintEvent(QPaintEvent *) {
    QPainter(this).fillRect(rect(), settingsBackground(Theme::current().scheme()));
}

SettingsPage::SettingsPage(const QString &title, const QList<QWidget *> &children, const QList<QWidget *> &actions,
                           QWidget *parent)
    : SettingsScaffold(pageTitle(title), scrollingColumn(children), actions, parent) {}
