/*
 * Turns a click, a confirming key and a screen reader's press into the same call, choose(), which
 * finishes the surrounding overlay with the stored value. The first row built also installs an
 * accessibility factory, through which Qt gets the interface that presents a row as a selectable
 * menu item. Hover and focus are not stored: paintEvent() reads them while drawing, and the enter
 * and leave events just ask for a repaint.
 */
#include "widgets/overlay_choice_row.h"

#include "toolkit/overlay_host.h"
#include "toolkit/theme.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

class ChoiceRowAccessible : public QAccessibleWidget {
public:
    explicit ChoiceRowAccessible(OverlayChoiceRow *row) : QAccessibleWidget(row, QAccessible::MenuItem) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        state.selected = row()->selected();
        return state;
    }
    QStringList actionNames() const override { return {pressAction(), setFocusAction()}; }
    // Only the press action is taken over; setting the focus stays with the base class.
    void doAction(const QString &name) override {
        if (name == pressAction())
            row()->choose();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    OverlayChoiceRow *row() const { return static_cast<OverlayChoiceRow *>(widget()); }
};

QAccessibleInterface *choiceRowFactory(const QString &className, QObject *object) {
    // Qt offers objects of other classes too, so the name is checked before the cast; null lets Qt
    // try its other factories.
    if (className == QLatin1String("OverlayChoiceRow") && object && object->isWidgetType())
        return new ChoiceRowAccessible(static_cast<OverlayChoiceRow *>(object));
    return nullptr;
}

} // namespace

OverlayChoiceRow::OverlayChoiceRow(QVariant value, QWidget *parent) : QWidget(parent), _value(std::move(value)) {
    // The static initialiser runs once however many rows are built, so the factory is installed a
    // single time.
    static const bool accessible = [] {
        QAccessible::installFactory(&choiceRowFactory);
        return true;
    }();
    Q_UNUSED(accessible);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void OverlayChoiceRow::choose() { toolkit::OverlayHost::finish(this, _value); }

void OverlayChoiceRow::mouseReleaseEvent(QMouseEvent *event) {
    // The widget that took the press also gets the release, so letting go outside the row cancels
    // the choice.
    if (rect().contains(event->position().toPoint()))
        choose();
}

void OverlayChoiceRow::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)
        choose();
    else
        QWidget::keyPressEvent(event);
}

void OverlayChoiceRow::paintEvent(QPaintEvent *) {
    if (!hasFocus() && !underMouse())
        return;
    QColor state = toolkit::Theme::current().color(toolkit::ColorRole::onSurface);
    state.setAlphaF(0.08);
    QPainter(this).fillRect(rect(), state);
}

void OverlayChoiceRow::enterEvent(QEnterEvent *) { update(); }

void OverlayChoiceRow::leaveEvent(QEvent *) { update(); }
