/*
 * Lets a button tell assistive technology a role other than its class's own. setAccessibleRole
 * stores the role as a property of the button; when Qt asks the factory for an interface, it reads
 * the property and builds a RoleButtonAccessible, or returns null for other objects and for
 * buttons without a role. The role is read once, as the interface is built, while name, state and
 * actions are read from the button at each call.
 */
#include "toolkit/accessible_role.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QVariant>

namespace toolkit {

namespace {

const char *const roleProperty = "accessibleRole";

class RoleButtonAccessible : public QAccessibleWidget {
public:
    RoleButtonAccessible(QAbstractButton *button, QAccessible::Role role) : QAccessibleWidget(button, role) {}

    QString text(QAccessible::Text kind) const override {
        QString text = QAccessibleWidget::text(kind);
        if (kind == QAccessible::Name && text.isEmpty())
            text = button()->text();
        return text;
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = button()->isCheckable();
        state.checked = button()->isChecked();
        // A checked radio button thus reports checked alone, a checked page tab both checked and
        // selected.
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
        if (!button()->isEnabled())
            return;
        if (name == pressAction())
            button()->click();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    QAbstractButton *button() const { return static_cast<QAbstractButton *>(widget()); }
};

QAccessibleInterface *roleButtonFactory(const QString &, QObject *object) {
    auto *button = qobject_cast<QAbstractButton *>(object);
    if (!button)
        return nullptr;
    const QVariant role = button->property(roleProperty);
    return role.isValid() ? new RoleButtonAccessible(button, QAccessible::Role(role.toInt())) : nullptr;
}

} // namespace

void setAccessibleRole(QAbstractButton *button, QAccessible::Role role) {
    // A static local runs its initialiser once, so later calls don't install the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(&roleButtonFactory);
        return true;
    }();
    Q_UNUSED(installed);
    button->setProperty(roleProperty, int(role));
}

} // namespace toolkit
