#include "widgets/settings_page.h"

#include "l10n/l10n.h"
#include "toolkit/theme.h"
#include "widgets/buttons.h"
#include "widgets/common.h"
#include "widgets/settings_colors.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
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
    // A long title wraps within the bar rather than widen the page.
    QLabel *label = plainTextLabel(title, TextStyle::titleLarge, ColorRole::onSurface);
    label->setMinimumWidth(1);
    return label;
}

} // namespace

SettingsScaffold::SettingsScaffold(QWidget *title, QWidget *body, const QList<QWidget *> &actions, QWidget *parent)
    : QWidget(parent) {
    auto *bar = new QWidget;
    _bar = new QHBoxLayout(bar);
    bar->setObjectName(QStringLiteral("settings-title-bar"));
    bar->setMinimumHeight(64);
    _bar->setContentsMargins(16, 8, 8, 8);
    _bar->setSpacing(8);
    _bar->addWidget(title, 1);
    for (QWidget *action : actions)
        _bar->addWidget(action);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(body, 1);
}

void SettingsScaffold::showBack(std::function<void()> back) {
    QToolButton *arrow = makeBackArrow(l10n::tr(locale(), QStringLiteral("back")));
    arrow->setObjectName(QStringLiteral("settings-back"));
    connect(arrow, &QToolButton::clicked, this, std::move(back));
    _bar->setContentsMargins(4, 8, 8, 8);
    _bar->insertWidget(0, arrow);
}

void SettingsScaffold::paintEvent(QPaintEvent *) {
    QPainter(this).fillRect(rect(), settingsBackground(Theme::current().scheme()));
}

SettingsPage::SettingsPage(const QString &title, const QList<QWidget *> &children, const QList<QWidget *> &actions,
                           QWidget *parent)
    : SettingsScaffold(pageTitle(title), scrollingColumn(children), actions, parent) {}

void SettingsPage::setChildren(const QList<QWidget *> &children) {
    auto *column = findChild<QWidget *>(QStringLiteral("settings-column"));
    auto *layout = static_cast<QVBoxLayout *>(column->layout());
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    for (QWidget *child : children)
        layout->addWidget(child);
    layout->addStretch(1);
}
