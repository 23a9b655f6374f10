/*
 * Lays out one contact request as a card holding a PersonRow and, when there are any, a strip of
 * buttons in a grid. The constructor hands the tap and hold callbacks to the row and puts the
 * strip under it; resizeEvent then moves the strip through place() when the width crosses
 * wideFrom. _beside remembers the last placement, so the grid is left alone between crossings.
 */
#include "screens/contacts/request_tile.h"

#include "screens/contacts/person_row.h"
#include "toolkit/theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

using toolkit::ColorRole;
using toolkit::Theme;

RequestTile::RequestTile(Spec spec, QWidget *parent) : QFrame(parent) {
    _grid = new QGridLayout(this);
    _grid->setContentsMargins(8, 6, 20, 10);
    _grid->setHorizontalSpacing(12);
    _grid->setVerticalSpacing(8);
    PersonRow::Spec row;
    row.user = spec.user;
    row.line = spec.line;
    row.selected = spec.selected;
    row.highlighted = spec.selected.value_or(false);
    row.onTap = spec.onTap;
    row.onHold = spec.onHold;
    // The avatar runs the tile's tap when it has one.
    row.onAvatarTap = spec.onTap ? spec.onTap : spec.onAvatarTap;
    _row = new PersonRow(row, this);
    _grid->addWidget(_row, 0, 0);
    // A set `selected`, even one holding false, means that selecting is under way. _buttons then
    // stays null and place() only records the flag.
    if (!spec.selected && !spec.buttons.isEmpty()) {
        _buttons = new QWidget(this);
        auto *line = new QHBoxLayout(_buttons);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        for (QWidget *button : spec.buttons)
            line->addWidget(button);
    }
    place(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void RequestTile::place(bool beside) {
    _beside = beside;
    if (!_buttons)
        return;
    _grid->removeWidget(_buttons);
    if (beside)
        _grid->addWidget(_buttons, 0, 1, Qt::AlignVCenter | Qt::AlignRight);
    else
        _grid->addWidget(_buttons, 1, 0, Qt::AlignRight);
    _grid->setColumnStretch(0, 1);
}

void RequestTile::resizeEvent(QResizeEvent *event) {
    QFrame::resizeEvent(event);
    // At 559 px the strip stays under the row, at 560 px it goes beside it.
    const bool beside = event->size().width() >= wideFrom;
    if (beside != _beside)
        place(beside);
}

void RequestTile::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()).adjusted(8, 4, -8, -4), 16, 16);
    painter.fillPath(card, Theme::current().color(ColorRole::surfaceContainerLow));
}
