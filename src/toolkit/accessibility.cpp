/*
 * Decides what screen readers are told about the toolkit's widgets. The public functions store a
 * role or a hidden mark as a property on the widget and drop the interface already made for it.
 * The factory reads these properties when an interface is next asked for, so the property has to
 * be set before the old interface goes. Hiding wins over a role, and widgets with neither are left
 * to Qt, except plain scroll areas.
 */
#include "toolkit/accessibility.h"

#include "toolkit/accessibility_scroll_area.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAccessibleWidget>
#include <QVariant>

namespace toolkit {

namespace {

const char *const roleProperty = "accessibleRole";
const char *const hiddenProperty = "accessibleHidden";

class RoleButtonAccessible : public QAccessibleWidget {
public:
    RoleButtonAccessible(QAbstractButton *button, QAccessible::Role role) : QAccessibleWidget(button, role) {}

    QString text(QAccessible::Text kind) const override {
        QString text = QAccessibleWidget::text(kind);
        // An accessible name set on the widget wins; the button's own text fills in when there is
        // none.
        if (kind == QAccessible::Name && text.isEmpty())
            text = button()->text();
        return text;
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = button()->isCheckable();
        state.checked = button()->isChecked();
        // Selection is reported for page tabs alone: a checked radio button is checked but not
        // selected, a checked tab is both.
        state.selectable = role() == QAccessible::PageTab;
        state.selected = state.selectable && button()->isChecked();
        return state;
    }
    QStringList actionNames() const override {
        QStringList names{pressAction()};
        if (button()->focusPolicy() != Qt::NoFocus)
            names.append(setFocusAction());
        return names;
    }
    void doAction(const QString &name) override {
        // Stops the focus action too while the button is disabled, not just the press.
        if (!button()->isEnabled())
            return;
        // A real click runs the button's own toggling and signals, as if the user had pressed it.
        if (name == pressAction())
            button()->click();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    // The cast holds because the constructor accepts nothing but a QAbstractButton.
    QAbstractButton *button() const { return static_cast<QAbstractButton *>(widget()); }
};

// A decorative widget: there for the eye only.
class HiddenAccessible : public QAccessibleWidget {
public:
    explicit HiddenAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::NoRole) {}

    QAccessible::State state() const override {
        // Starts from an empty state rather than the base class's, so the widget does not also
        // read as focusable or enabled.
        QAccessible::State state;
        state.invisible = true;
        return state;
    }
    // Reporting no children hides what the widget contains along with it.
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    QStringList actionNames() const override { return {}; }
};

// Asked for each class of the object in turn, the most derived first.
QAccessibleInterface *factory(const QString &className, QObject *object) {
    // Returning null passes the question on to the factory installed before this one.
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    if (widget->property(hiddenProperty).toBool())
        return new HiddenAccessible(widget);
    if (const QVariant role = widget->property(roleProperty); role.isValid()) {
        if (auto *button = qobject_cast<QAbstractButton *>(widget))
            return new RoleButtonAccessible(button, QAccessible::Role(role.toInt()));
        return new QAccessibleWidget(widget, QAccessible::Role(role.toInt()));
    }
    // Only where Qt would read it as a plain scroll area: a list or a text
    // view has been answered for its own class before.
    if (className == QLatin1String("QScrollArea") || className == QLatin1String("QAbstractScrollArea"))
        return new ScrollAreaAccessible(static_cast<QAbstractScrollArea *>(widget));
    return nullptr;
}

// The interface a screen reader was given before the widget said what it is goes.
void forgetInterface(QWidget *widget) {
    // Interfaces are cached for each object, so without this the old one would go on answering.
    // The query makes one if there is none yet, and that one is removed as well.
    if (QAccessibleInterface *made = QAccessible::queryAccessibleInterface(widget))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

} // namespace

void installAccessibility() {
    // The static's initialiser runs once, so repeated calls do not install the factory twice.
    static const bool installed = [] {
        QAccessible::installFactory(&factory);
        return true;
    }();
    Q_UNUSED(installed);
}

void setAccessibleRole(QWidget *widget, QAccessible::Role role) {
    installAccessibility();
    widget->setProperty(roleProperty, int(role));
    forgetInterface(widget);
}

void hideFromAccessibility(QWidget *widget) { setAccessibilityHidden(widget, true); }

void setAccessibilityHidden(QWidget *widget, bool hidden) {
    installAccessibility();
    // An unset property reads as false, so showing a widget that was never hidden changes nothing
    // and keeps its interface.
    if (widget->property(hiddenProperty).toBool() == hidden)
        return;
    widget->setProperty(hiddenProperty, hidden);
    forgetInterface(widget);
}

} // namespace toolkit
