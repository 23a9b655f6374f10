/*
 * Common pieces for the encryption pages: showing a page over the window, its title bar, section
 * headings and card rows. A page goes up through showPage(), which waits until the page is
 * finished, and the back arrow from pageBar() is what finishes it. The plain row and the clickable
 * row share one routine for their content, so they look alike and differ only in how they react.
 * Widgets are returned without a parent, for the caller's layout to adopt.
 */
#include "screens/encryption/e2ee_page_parts.h"

#include "api/detached.h"
#include "l10n/l10n.h"
#include "toolkit/icons.h"
#include "toolkit/overlay_host.h"
#include "toolkit/theme.h"
#include "widgets/buttons.h"
#include "widgets/common.h"
#include "widgets/elided_label.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::OverlayHost;
using toolkit::TextStyle;
using toolkit::Theme;

Q_LOGGING_CATEGORY(lcPageParts, "velmora.screens.encryption")

QCoro::Task<> showPage(QWidget *context, QWidget *page) {
    // A null context counts as having no host.
    OverlayHost *host = context ? OverlayHost::of(context) : nullptr;
    if (!host) {
        // showPage() owns the page it is given, so it has to free it when nothing can show it. The
        // caller must not use the pointer after the call.
        delete page;
        co_return;
    }
    // A plain child widget paints no background, and what lies beneath would show through the
    // page.
    page->setAutoFillBackground(true);
    const OverlayHost::Options options{OverlayHost::Kind::page, {}, nullptr};
    co_await host->show(page, options);
}

QWidget *pageBar(QWidget *page, const QString &title, const QString &subtitle) {
    auto *bar = new QWidget;
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 8, 16, 8);
    row->setSpacing(8);
    // The label follows the page's locale, so a page in another language must set its locale
    // before it calls this.
    QToolButton *back = makeBackArrow(l10n::tr(page->locale(), QStringLiteral("back")), bar);
    back->setObjectName(QStringLiteral("page-back"));
    // Finishing the page with an empty answer ends the wait in showPage(). With the page as
    // context, the connection goes when the page does.
    QObject::connect(back, &QToolButton::clicked, page, [page] { OverlayHost::finish(page, {}); });
    row->addWidget(back, 0, Qt::AlignVCenter);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(0);
    QLabel *heading = plainTextLabel(title, TextStyle::titleLarge, ColorRole::onSurface);
    heading->setObjectName(QStringLiteral("page-title"));
    lines->addWidget(heading);
    if (!subtitle.isEmpty()) {
        // The subtitle is cut short with an ellipsis when it lacks room, so a long name does not
        // widen the bar.
        auto *under = new ElidedLabel(subtitle);
        under->setObjectName(QStringLiteral("page-subtitle"));
        under->setFont(Theme::current().font(TextStyle::bodySmall));
        under->setColor(Theme::current().color(ColorRole::onSurfaceVariant));
        lines->addWidget(under);
    }
    row->addLayout(lines, 1);
    return bar;
}

QWidget *sectionTitle(const QString &title) {
    QLabel *label = plainTextLabel(title, TextStyle::labelLarge, ColorRole::primary);
    label->setContentsMargins(16, 16, 16, 8);
    return label;
}

QWidget *infoSection(QWidget *context, const QString &language, const QString &sectionKey, const QString &infoTitleKey,
                     const QString &infoTextKey) {
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 12, 0);
    layout->addWidget(sectionTitle(l10n::trLang(language, sectionKey)), 1);
    auto *info = new QToolButton;
    info->setObjectName(QStringLiteral("info-") + infoTextKey);
    info->setAutoRaise(true);
    info->setIcon(toolkit::icon(QStringLiteral("info_outline"), Theme::current().color(ColorRole::primary), 20));
    info->setIconSize({20, 20});
    const QString title = l10n::trLang(language, infoTitleKey);
    info->setToolTip(title);
    info->setAccessibleName(title);
    // The context owns the connection and carries the dialog, so it should last longer than this
    // row. Language and key are copied because the arguments are references that end with the
    // call; the long text is translated only on a click.
    QObject::connect(info, &QToolButton::clicked, context, [context, language, title, infoTextKey] {
        runDetached(showInfoDialog(context, {QStringLiteral("info_outline"), title, l10n::trLang(language, infoTextKey),
                                             l10n::trLang(language, QStringLiteral("close"))}),
                    lcPageParts(), "info: ");
    });
    layout->addWidget(info, 0, Qt::AlignBottom);
    return row;
}

namespace {

QLabel *rowText(const QString &text, TextStyle style, const QColor &color) {
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(Theme::current().font(style));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    // The mouse passes through the label to the row, so a press or hover over the words counts for
    // the whole row.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// Fills either kind of row. The icon and the words let the mouse through, while a trailing widget
// keeps its own mouse events, so a control placed there still works by itself.
void fillRow(QWidget *row, const CardRowSpec &spec) {
    const Theme &theme = Theme::current();
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 10, 12, 10);
    layout->setSpacing(16);
    auto *icon = new QLabel;
    // A default QColor is invalid, which here means that the spec sets no colour and the theme's
    // applies.
    icon->setPixmap(toolkit::icon(spec.icon, spec.iconColor.isValid() ? spec.iconColor : theme.color(ColorRole::onSurfaceVariant), 24)
                        .pixmap(24, 24));
    icon->setFixedSize(24, 24);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(icon, 0, Qt::AlignVCenter);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(2);
    lines->addWidget(rowText(spec.title, TextStyle::bodyLarge, theme.color(ColorRole::onSurface)));
    if (!spec.subtitle.isEmpty())
        lines->addWidget(rowText(spec.subtitle, TextStyle::bodyMedium,
                                 spec.subtitleColor.isValid() ? spec.subtitleColor : theme.color(ColorRole::onSurfaceVariant)));
    layout->addLayout(lines, 1);
    // The layout gives the trailing widget to the row, so a spec that carries one can serve a
    // single row only.
    if (spec.trailing)
        layout->addWidget(spec.trailing, 0, Qt::AlignVCenter);
}

} // namespace

CardRow::CardRow(const CardRowSpec &spec, QWidget *parent) : QWidget(parent) {
    fillRow(this, spec);
    setAccessibleName(spec.title);
    setAccessibleDescription(spec.subtitle);
}

CardButton::CardButton(const CardRowSpec &spec, QWidget *parent) : QAbstractButton(parent) {
    // A button's height is fixed to its hint by default; this lets the row grow when its words
    // wrap onto more lines.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    fillRow(this, spec);
    // The title is not painted from here, as paintEvent() draws no text; the labels show it.
    setText(spec.title);
    setAccessibleName(spec.title);
    setAccessibleDescription(spec.subtitle);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

// The size comes from the icon and labels in the layout, not from the button's text.
QSize CardButton::sizeHint() const { return layout()->sizeHint(); }

void CardButton::paintEvent(QPaintEvent *) {
    // An idle or disabled row paints nothing, so the card behind it shows.
    if (!(underMouse() || hasFocus() || isDown()) || !isEnabled())
        return;
    QPainter painter(this);
    QColor overlay = Theme::current().color(ColorRole::onSurface);
    // Pressed wins over hover and focus: 12 percent against 6. Child widgets are painted after
    // their parent, so the tint lies beneath the icon and words.
    overlay.setAlphaF(isDown() ? 0.12 : 0.06);
    painter.fillRect(rect(), overlay);
}
