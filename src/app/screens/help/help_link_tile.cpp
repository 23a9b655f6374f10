/*
 * Shows a help link as a card whose row is thrown away and built again on each AppState::changed,
 * so that title, subtitle and warning match the state. The row's contents come from the link table
 * by id, and a tap goes through follow(), which leaves the navigation to openHelpLink(). The
 * outline is painted by the tile itself, around the row.
 */
#include "screens/help/help_link_tile.h"

#include "api/detached.h"
#include "l10n/l10n.h"
#include "screens/help/help_links.h"
#include "state/app_state.h"
#include "toolkit/theme.h"
#include "widgets/settings_row.h"
#include "widgets/text_label.h"

#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

Q_LOGGING_CATEGORY(lcHelpLink, "velmora.screens.help")

HelpLinkTile::HelpLinkTile(AppState &state, QString id, QString question, std::function<void()> action, QWidget *parent)
    : QWidget(parent), _state(state), _id(std::move(id)), _question(std::move(question)), _action(std::move(action)) {
    auto *layout = new QVBoxLayout(this);
    // One pixel on each side keeps the row off the outline that paintEvent() draws.
    layout->setContentsMargins(1, 1, 1, 1);
    connect(&state, &AppState::changed, this, &HelpLinkTile::rebuild);
    rebuild();
}

void HelpLinkTile::rebuild() {
    const Theme &theme = Theme::current();
    const std::optional<HelpLinkSubtitle> subtitle = helpLinkState(_state, _id);
    // A warning goes below the row as a label of its own, and the plain subtitle then stays empty,
    // so the text does not show twice.
    QLabel *warning = nullptr;
    if (subtitle && subtitle->warning)
        warning = plainTextLabel(subtitle->text, TextStyle::bodyMedium, ColorRole::error);
    // Focus goes with the deleted row, so it is noted first and given to the new one. On the first
    // call _row is null and the delete does nothing.
    const bool hadFocus = _row && _row->hasFocus();
    delete _row;
    auto *row = new SettingsRow({.icon = helpLinkIcon(_id),
                                 .iconColor = theme.color(ColorRole::primary),
                                 .title = l10n::tr(locale(), helpLinkTitleKey(_id)),
                                 .subtitle = subtitle && !subtitle->warning ? subtitle->text : QString(),
                                 .below = warning,
                                 .chevron = true,
                                 .onTap = [this] { follow(); }});
    row->setObjectName(QStringLiteral("help-link-") + _id);
    _row = row;
    layout()->addWidget(row);
    if (hadFocus)
        row->setFocus();
}

void HelpLinkTile::follow() {
    if (_action)
        _action();
    runDetached(openHelpLink(this, _state, _id, _question), lcHelpLink(), "help link: ");
}

void HelpLinkTile::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    // Half a pixel inwards fits the 1-pixel pen inside the widget: at a width of 100 the path runs
    // from 0.5 to 99.5 and the stroke covers 0 to 100.
    outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter.setPen(QPen(Theme::current().color(ColorRole::outlineVariant), 1));
    painter.drawPath(outline);
}
