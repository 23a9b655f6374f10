/*
 * Builds a checkable row that acts as one button: the mark, title and subtitle are labels laid out
 * inside it and hold no state of their own. The checked state lives in the base button, and
 * drawMark turns it into an icon at construction and after each toggle. Role, name and description
 * sit on the row, so assistive tools meet a single control.
 */
#include "screens/report/report_choice_row.h"

#include "toolkit/accessibility.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

namespace {

constexpr int markSize = 24;

} // namespace

ReportChoiceRow::ReportChoiceRow(Mark mark, const QString &title, const QString &subtitle, QWidget *parent)
    : TapArea(parent), _mark(mark), _markView(new QLabel) {
    setCheckable(true);
    // A radio mark is only set by a click; choosing another row clears it.
    setAutoExclusive(mark == Mark::radio);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(title);
    setAccessibleDescription(subtitle);
    toolkit::setAccessibleRole(this, mark == Mark::radio ? QAccessible::RadioButton : QAccessible::CheckBox);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(16);
    _markView->setFixedSize(markSize, markSize);
    toolkit::hideFromAccessibility(_markView);
    row->addWidget(_markView, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(plainTextLabel(title, TextStyle::bodyLarge, ColorRole::onSurface));
    // An empty label would still take up a line and the 2 px spacing, so none is made.
    if (!subtitle.isEmpty())
        texts->addWidget(plainTextLabel(subtitle, TextStyle::bodyMedium, ColorRole::onSurfaceVariant));
    row->addLayout(texts, 1);
    // The labels are the row's look; the row itself is what a reader names.
    for (QLabel *label : findChildren<QLabel *>())
        if (label != _markView)
            toolkit::hideFromAccessibility(label);
    // Called once directly because toggled fires only on a change, and a new row starts unchecked.
    drawMark();
    // toggled also covers changes made in code, such as setChecked(true) on the page's include
    // row, and the clearing of a radio row when a sibling is chosen.
    connect(this, &QAbstractButton::toggled, this, &ReportChoiceRow::drawMark);
}

void ReportChoiceRow::drawMark() {
    const Theme &theme = Theme::current();
    const bool on = isChecked();
    const QString name = _mark == Mark::radio ? (on ? QStringLiteral("radio_button_checked")
                                                    : QStringLiteral("radio_button_unchecked"))
                                              : (on ? QStringLiteral("check_box")
                                                    : QStringLiteral("check_box_outline_blank"));
    const QColor color = theme.color(on ? ColorRole::primary : ColorRole::onSurfaceVariant);
    _markView->setPixmap(toolkit::icon(name, color, markSize).pixmap(markSize, markSize));
}
