#include "screens/account/settings_parts.h"

#include "screens/auth/form_parts.h"
#include "screens/home/chat_page_bar.h"
#include "screens/onboarding/onboarding_parts.h"
#include "toolkit/focus_ring.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"
#include "widgets/common.h"
#include "widgets/text_label.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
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

// Fills a row with its icon, texts and end widget.
void layOutRow(QWidget *row, const RowSpec &spec, bool chevron) {
    const Theme &theme = Theme::current();
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 10, 12, 10);
    layout->setSpacing(16);
    if (!spec.icon.isEmpty()) {
        const QColor color = spec.iconColor.isValid() ? spec.iconColor : theme.color(ColorRole::onSurfaceVariant);
        layout->addWidget(iconLabel(spec.icon, color, 24), 0, Qt::AlignVCenter);
    }
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(plainTextLabel(spec.title, TextStyle::bodyLarge, spec.danger ? ColorRole::error : ColorRole::onSurface));
    if (!spec.subtitle.isEmpty())
        texts->addWidget(plainTextLabel(spec.subtitle, TextStyle::bodyMedium, ColorRole::onSurfaceVariant));
    layout->addLayout(texts, 1);
    if (spec.trailing)
        layout->addWidget(spec.trailing, 0, Qt::AlignVCenter);
    if (chevron)
        layout->addWidget(iconLabel(QStringLiteral("chevron_right"), theme.color(ColorRole::onSurfaceVariant), 20), 0,
                          Qt::AlignVCenter);
}

QWidget *divider(int indent) {
    auto *line = new QFrame;
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, Theme::current().color(ColorRole::outlineVariant));
    line->setPalette(palette);
    auto *indented = new QWidget;
    auto *layout = new QHBoxLayout(indented);
    layout->setContentsMargins(indent, 0, 0, 0);
    layout->addWidget(line);
    return indented;
}

// The label inside margins: a label's own margins are not counted when its
// height is asked for a width, so the layout around it keeps them.
QWidget *indented(QLabel *label, const QMargins &margins) {
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(margins);
    layout->addWidget(label);
    return box;
}

} // namespace

AccountPage::AccountPage(const QString &title, std::function<void()> back, QWidget *parent) : QWidget(parent) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(chatPageBar(this, title, std::move(back), false));
    auto *column = new QWidget;
    _body = new QVBoxLayout(column);
    _body->setContentsMargins(16, 8, 16, 24);
    _body->setSpacing(12);
    _scroll = new CentredScroll(column, 720);
    layout->addWidget(_scroll, 1);
    column->installEventFilter(this);
}

bool AccountPage::eventFilter(QObject *watched, QEvent *event) {
    // The column's content changed: the scrolling area measures it again.
    if (event->type() == QEvent::LayoutRequest && _scroll)
        QCoreApplication::postEvent(_scroll, new QEvent(QEvent::LayoutRequest));
    return QWidget::eventFilter(watched, event);
}

void AccountPage::clear() {
    while (QLayoutItem *item = _body->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

QWidget *settingsHeader(const QString &icon, const QColor &iconColor, const QString &title, const QString &text) {
    auto *header = new QWidget;
    auto *layout = new QVBoxLayout(header);
    layout->setContentsMargins(8, 16, 8, 8);
    layout->setSpacing(8);
    layout->addWidget(iconLabel(icon, iconColor, 48), 0, Qt::AlignHCenter);
    if (!title.isEmpty()) {
        QLabel *heading = plainTextLabel(title, TextStyle::titleLarge, ColorRole::onSurface);
        heading->setAlignment(Qt::AlignHCenter);
        layout->addWidget(heading);
    }
    QLabel *body = plainTextLabel(text, TextStyle::bodyMedium, ColorRole::onSurfaceVariant);
    body->setAlignment(Qt::AlignHCenter);
    layout->addWidget(body);
    return header;
}

QWidget *settingsCard(const QList<QWidget *> &rows, int dividerIndent) {
    auto *card = new RoundedBox(RoundedBox::Look::card);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(0);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (i > 0 && dividerIndent >= 0)
            layout->addWidget(divider(dividerIndent));
        layout->addWidget(rows[i]);
    }
    return card;
}

QWidget *settingsSection(const QString &title) {
    return indented(plainTextLabel(title, TextStyle::labelLarge, ColorRole::primary), {16, 12, 16, 0});
}

QWidget *settingsNote(const QString &text) {
    return indented(plainTextLabel(text, TextStyle::bodySmall, ColorRole::onSurfaceVariant), {16, 0, 16, 0});
}

QWidget *settingsPoint(const QString &icon, const QColor &iconColor, int iconSize, const QString &text) {
    auto *point = new QWidget;
    auto *layout = new QHBoxLayout(point);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->setSpacing(12);
    layout->addWidget(iconLabel(icon, iconColor, iconSize), 0, Qt::AlignTop);
    layout->addWidget(plainTextLabel(text, TextStyle::bodyMedium, ColorRole::onSurface), 1);
    return point;
}

QWidget *settingsFactRow(const RowSpec &spec) {
    auto *row = new QWidget;
    layOutRow(row, spec, false);
    return row;
}

AccountRow::AccountRow(const RowSpec &spec, bool chevron, QWidget *parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(spec.title);
    setAccessibleDescription(spec.subtitle);
    layOutRow(this, spec, chevron);
}

void AccountRow::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (_hovered || isDown()) {
        QColor shade = Theme::current().color(ColorRole::onSurface);
        shade.setAlphaF(isDown() ? 0.12 : 0.08);
        painter.fillRect(rect(), shade);
    }
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 12, 12);
    toolkit::paintFocusRing(painter, *this, outline);
}

void AccountRow::enterEvent(QEnterEvent *event) {
    _hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void AccountRow::leaveEvent(QEvent *event) {
    _hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

QLabel *settingsError(const QString &text) {
    QLabel *label = plainTextLabel(text, TextStyle::bodyMedium, ColorRole::error);
    label->setObjectName(QStringLiteral("settings-error"));
    return label;
}
