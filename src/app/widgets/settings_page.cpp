/*
 * Builds settings pages from a title bar over a scrolling column. SettingsScaffold owns the bar
 * and paints the shared background, SettingsColumn holds the replaceable children, and
 * SettingsPage joins the two and passes new children on to its column. Widgets handed in are taken
 * over by the layouts they are put into.
 */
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
#include <QToolButton>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

namespace {

QLabel *pageTitle(const QString &title) {
    // A long title wraps within the bar rather than widen the page.
    QLabel *label = plainTextLabel(title, TextStyle::titleLarge, ColorRole::onSurface);
    label->setMinimumWidth(1);
    label->setObjectName(QStringLiteral("settings-page-title"));
    return label;
}

} // namespace

SettingsColumn::SettingsColumn(const QList<QWidget *> &children, QWidget *parent) : QScrollArea(parent) {
    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("settings-column"));
    _column = new QVBoxLayout(column);
    _column->setContentsMargins(0, 8, 0, 32);
    _column->setSpacing(0);
    // Takes up spare height so that few children stay at the top; setChildren() relies on it being
    // the last item.
    _column->addStretch(1);
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    auto *body = new PageBody(column, SettingsPage::kMaxWidth);
    body->setAutoFillBackground(false);
    setWidget(body);
    setChildren(children);
}

// Pass new widgets only: one still in the column is scheduled for deletion here, even if it is in
// the new list too.
void SettingsColumn::setChildren(const QList<QWidget *> &children) {
    // Everything but the closing stretch goes.
    while (_column->count() > 1) {
        QLayoutItem *item = _column->takeAt(0);
        // Out of the tree at once; deleted later, as a row may be inside its own tap.
        if (QWidget *widget = item->widget()) {
            // A widget without a parent counts as a window, so it is hidden before it is detached.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
    // Index i lies before the stretch, which moves down with each insertion.
    for (int i = 0; i < children.size(); ++i)
        _column->insertWidget(i, children[i]);
}

// Changes the bottom margin alone; an equal gap leaves the layout untouched.
void SettingsColumn::setBottomGap(int gap) {
    const QMargins margins = _column->contentsMargins();
    if (margins.bottom() != gap)
        _column->setContentsMargins(margins.left(), margins.top(), margins.right(), gap);
}

SettingsScaffold::SettingsScaffold(QWidget *title, QWidget *body, const QList<QWidget *> &actions, QWidget *parent)
    : QWidget(parent), _title(title), _actions(actions) {
    auto *bar = new QWidget;
    _ownBar = bar;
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

// Call it once, as each call inserts another arrow. The arrow sits in the own bar, so it is out of
// sight while setTitleBar() shows another one.
void SettingsScaffold::showBack(std::function<void()> back) {
    QToolButton *arrow = makeBackArrow(l10n::tr(locale(), QStringLiteral("back")));
    arrow->setObjectName(QStringLiteral("settings-back"));
    connect(arrow, &QToolButton::clicked, this, std::move(back));
    // The start margin shrinks from 16 to 4, since the arrow now comes before the title.
    _bar->setContentsMargins(4, 8, 8, 8);
    _bar->insertWidget(0, arrow);
}

void SettingsScaffold::setTitleBar(QWidget *bar) {
    if (bar) {
        static_cast<QVBoxLayout *>(layout())->insertWidget(0, bar);
        _ownBar->hide();
        return;
    }
    // Adding the views to the layout makes them children of the own bar again. They are appended
    // in their first order, so a back arrow at index 0 stays in front.
    _bar->addWidget(_title, 1);
    for (QWidget *action : std::as_const(_actions))
        _bar->addWidget(action);
    _ownBar->show();
}

void SettingsScaffold::paintEvent(QPaintEvent *) {
    QPainter(this).fillRect(rect(), settingsBackground(Theme::current().scheme()));
}

// Creates the column first and delegates, because the private constructor needs the same pointer
// twice: as the body for the base class and for _column.
SettingsPage::SettingsPage(const QString &title, const QList<QWidget *> &children, const QList<QWidget *> &actions,
                           QWidget *parent)
    : SettingsPage(new SettingsColumn(children), title, actions, parent) {}

SettingsPage::SettingsPage(SettingsColumn *column, const QString &title, const QList<QWidget *> &actions,
                           QWidget *parent)
    : SettingsScaffold(pageTitle(title), column, actions, parent), _column(column) {}

void SettingsPage::setTitle(const QString &title) {
    // Found by name anywhere below the page, so this also works while another bar inside the page
    // holds the title; without a match nothing happens.
    if (auto *label = findChild<QLabel *>(QStringLiteral("settings-page-title")))
        label->setText(title);
}

void SettingsPage::setChildren(const QList<QWidget *> &children) { _column->setChildren(children); }
