/*
 * Builds the frame of a settings page, a fixed bar over a scrolling column, and small pieces to
 * fill it. A page adds widgets to the column's layout and empties it with clear before building
 * anew; an event filter on the column tells the scrolling area when its content has changed.
 */
#include "screens/account/settings_parts.h"

#include "screens/auth/form_parts.h"
#include "screens/home/chat_page_bar.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"
#include "widgets/common.h"
#include "widgets/text_label.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

namespace {

QLabel *iconLabel(const QString &name, const QColor &color, int size) {
    auto *label = new QLabel;
    label->setPixmap(toolkit::icon(name, color, size).pixmap(size, size));
    label->setFixedSize(size, size);
    return label;
}

} // namespace

AccountPage::AccountPage(const QString &title, std::function<void()> back, QWidget *parent) : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(chatPageBar(this, title, std::move(back), false));
    auto *column = new QWidget;
    _body = new QVBoxLayout(column);
    // The shared settings blocks bring their own side margins and gaps.
    _body->setContentsMargins(0, 8, 0, 32);
    _body->setSpacing(0);
    _scroll = new CentredScroll(column, 720);
    layout->addWidget(_scroll, 1);
    // Installed last because the filter reads _scroll, which has no value before the line that
    // creates the scrolling area.
    column->installEventFilter(this);
}

// The request is posted, not sent, so measuring happens after the current event; the queue owns
// the new event. The column still receives its own event.
bool AccountPage::eventFilter(QObject *watched, QEvent *event) {
    // The column's content changed: the scrolling area measures it again.
    if (event->type() == QEvent::LayoutRequest && _scroll)
        QCoreApplication::postEvent(_scroll, new QEvent(QEvent::LayoutRequest));
    return QWidget::eventFilter(watched, event);
}

// Deletion is deferred, so the old widgets are hidden at once to keep them from showing beside the
// new content. Deleting a layout item does not delete its widget, and a stretch has no widget.
void AccountPage::clear() {
    while (QLayoutItem *item = _body->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

QWidget *settingsPoint(const QString &icon, const QColor &iconColor, int iconSize, const QString &text) {
    auto *point = new QWidget;
    auto *layout = new QHBoxLayout(point);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->setSpacing(12);
    // Aligned to the top so the icon stays by the first line when the text wraps. With an icon of
    // 18 the text starts at 16 + 18 + 12 = 46.
    layout->addWidget(iconLabel(icon, iconColor, iconSize), 0, Qt::AlignTop);
    layout->addWidget(plainTextLabel(text, TextStyle::bodyMedium, ColorRole::onSurface), 1);
    return point;
}

QLabel *settingsError(const QString &text) {
    QLabel *label = plainTextLabel(text, TextStyle::bodyMedium, ColorRole::error);
    label->setObjectName(QStringLiteral("settings-error"));
    return label;
}
