/*
 * Builds a bottom sheet that lets the user pick one row from a list, and a settings row that shows
 * a value and reports a tap. The sheet's coroutine finds the overlay host, stacks heading, note
 * and rows in a plain widget, and suspends until the host delivers a result. The index given to a
 * row when it is built is what comes back as the result, so the order of the rows is the link to
 * the caller's list. The tile knows nothing of the sheet: it runs its tap callback, and the caller
 * passes the new value back through setValue.
 */
#include "widgets/pick_choice.h"

#include "toolkit/icons.h"
#include "toolkit/overlay_host.h"
#include "toolkit/theme.h"
#include "widgets/elided_label.h"
#include "widgets/overlay_choice_row.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::OverlayHost;
using toolkit::TextStyle;
using toolkit::Theme;

namespace {

// A row of the sheet; tapping it closes the sheet with its index.
class ChoiceRowWidget : public OverlayChoiceRow {
public:
    ChoiceRowWidget(const ChoiceRow &row, int index) : OverlayChoiceRow(index) {
        const Theme &theme = Theme::current();
        setObjectName(row.key);
        setProperty("selected", row.selected);
        setAccessibleName(row.label);
        setSelected(row.selected);
        setMinimumHeight(56);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(24, 8, 24, 8);
        layout->setSpacing(16);
        // Without an icon no empty label is added, so the text starts right at the 24 px margin.
        if (!row.icon.isEmpty()) {
            auto *icon = new QLabel;
            icon->setPixmap(toolkit::icon(row.icon, theme.color(ColorRole::onSurfaceVariant)).pixmap(24, 24));
            layout->addWidget(icon);
        }
        auto *label = new ElidedLabel(row.label);
        label->setFont(theme.font(TextStyle::bodyLarge));
        label->setColor(theme.color(ColorRole::onSurface));
        // The stretch gives the text the spare width and keeps the mark at the row's end.
        layout->addWidget(label, 1);
        auto *mark = new QLabel;
        mark->setPixmap(toolkit::icon(row.selected ? QStringLiteral("check_circle") : QStringLiteral("radio_button_unchecked"),
                                      theme.color(row.selected ? ColorRole::primary : ColorRole::outline))
                            .pixmap(24, 24));
        layout->addWidget(mark);
    }
};


} // namespace

// The rows and texts are taken by value, so they live in the coroutine's own frame while the sheet
// is open.
QCoro::Task<std::optional<int>> pickChoiceIndex(QWidget *context, QList<ChoiceRow> rows, QString title, QString note) {
    OverlayHost *host = OverlayHost::of(context);
    if (!host)
        co_return std::nullopt;
    auto *sheet = new QWidget;
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 16);
    layout->setSpacing(0);
    auto *heading = plainTextLabel(title, TextStyle::titleMedium, ColorRole::onSurface);
    // The gap above the rows is 12 px either way: under the heading when there is no note, else
    // under the note, with 4 px between the two.
    heading->setContentsMargins(24, 4, 24, note.isEmpty() ? 12 : 4);
    layout->addWidget(heading);
    if (!note.isEmpty()) {
        auto *quiet = plainTextLabel(note, TextStyle::bodyMedium, ColorRole::onSurfaceVariant);
        quiet->setContentsMargins(24, 0, 24, 12);
        layout->addWidget(quiet);
    }
    // The index is the position in rows; pickChoice uses it unchanged to look up its options, so
    // no row may be skipped or reordered here.
    for (int i = 0; i < rows.size(); ++i)
        layout->addWidget(new ChoiceRowWidget(rows[i], i));
    const OverlayHost::Options options{OverlayHost::Kind::sheet, {}, context};
    const auto chosen = co_await host->show(sheet, options);
    // Test the optional and not the number: a dismissed sheet has no value, while index 0 is a
    // real choice of the first row.
    if (!chosen)
        co_return std::nullopt;
    co_return chosen->toInt();
}

ChoiceTile::ChoiceTile(Options options, QWidget *parent) : QAbstractButton(parent), _options(std::move(options)) {
    const Theme &theme = Theme::current();
    setEnabled(_options.enabled);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(_options.title);
    setAccessibleDescription(_options.value);
    // A row that grows with a value on two lines, not a button of one height.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Calling an empty std::function throws, so a tile without a callback is left unconnected.
    if (_options.onTap)
        connect(this, &QAbstractButton::clicked, this, [this] { _options.onTap(); });
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(_options.padding);
    layout->setSpacing(16);
    const QColor muted = theme.color(ColorRole::onSurfaceVariant);
    if (!_options.icon.isEmpty()) {
        auto *icon = new QLabel;
        icon->setPixmap(toolkit::icon(_options.icon, muted).pixmap(24, 24));
        layout->addWidget(icon);
    }
    auto *title = new ElidedLabel(_options.title);
    title->setFont(theme.font(TextStyle::bodyLarge));
    title->setColor(theme.color(ColorRole::onSurface));
    layout->addWidget(title, 1);
    auto *value = new ElidedLabel(_options.value);
    value->setMaxLines(2);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value->setFont(theme.font(TextStyle::bodyMedium));
    value->setColor(muted);
    // setValue and resizeEvent reach the value label through this pointer; the layout makes the
    // tile its parent.
    _value = value;
    layout->addWidget(value);
    auto *chevron = new QLabel;
    chevron->setPixmap(toolkit::icon(QStringLiteral("chevron_right"), muted).pixmap(24, 24));
    layout->addWidget(chevron);
}

// Keeps the stored option, the visible label and the screen reader's description in step; change
// the value only through here.
void ChoiceTile::setValue(const QString &value) {
    _options.value = value;
    _value->setText(value);
    setAccessibleDescription(value);
}

// Limits the value to 42 % of the width inside the padding. A 400 px tile with 16 px at each side
// has 368 px available, so the limit is 154 px.
void ChoiceTile::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    const int available = width() - _options.padding.left() - _options.padding.right();
    const int limit = static_cast<int>(available * 0.42);
    // Changing the label's limits can lay the tile out again and lead back here; an unchanged
    // limit ends that round.
    if (_value->maximumWidth() != limit) {
        _value->setMaximumWidth(limit);
        // The height is measured at the width the label will really take, its own hint when that
        // is below the limit, so that a wrapped second line gets room.
        _value->setMinimumHeight(_value->heightForWidth(std::min(limit, _value->sizeHint().width())));
    }
}

void ChoiceTile::keyPressEvent(QKeyEvent *event) {
    // Space is the button's own key; Return chooses too, as on the settings rows.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        click();
    else
        QAbstractButton::keyPressEvent(event);
}

void ChoiceTile::paintEvent(QPaintEvent *) {
    // A disabled tile gets no highlight, even under the pointer.
    if (!isEnabled() || (!underMouse() && !hasFocus()))
        return;
    QColor state = Theme::current().color(ColorRole::onSurface);
    // The tint is 8 % opaque and lies behind the labels, since child widgets are painted after
    // their parent.
    state.setAlphaF(0.08);
    QPainter(this).fillRect(rect(), state);
}

// The highlight depends on underMouse, so entering and leaving must each ask for a repaint.
void ChoiceTile::enterEvent(QEnterEvent *) { update(); }
void ChoiceTile::leaveEvent(QEvent *) { update(); }
