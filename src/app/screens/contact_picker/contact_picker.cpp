#include "screens/contact_picker/contact_picker.h"

#include "screens/contacts/person_row.h"
#include "screens/home/chat_text.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

ContactPicker::ContactPicker(OnChange onChange, QString emptyKey, QWidget *parent)
    : QWidget(parent), _onChange(std::move(onChange)), _emptyKey(std::move(emptyKey)), _column(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("contact-picker"));
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
}

QString ContactPicker::rowKey(qint64 userId) { return QStringLiteral("pick-contact-%1").arg(userId); }

void ContactPicker::showContacts(const QList<UserInfo> &contacts, const QSet<qint64> &chosen) {
    // The keyboard stays on the row it was on.
    const QWidget *now = QApplication::focusWidget();
    const QString focused = now && isAncestorOf(now) ? now->objectName() : QString();
    while (QLayoutItem *item = _column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (contacts.isEmpty()) {
        QLabel *empty = listNote(trIn(this, _emptyKey));
        empty->setObjectName(QStringLiteral("contact-picker-empty"));
        _column->addWidget(empty);
        return;
    }
    for (const UserInfo &contact : contacts) {
        PersonRow::Spec spec;
        spec.user = contact;
        spec.line = QStringLiteral("@") + contact.username;
        const bool ticked = chosen.contains(contact.id);
        spec.selected = ticked;
        spec.tickAtEnd = true;
        spec.onlineMark = true;
        spec.onTap = [this, id = contact.id, ticked] { tap(id, !ticked); };
        auto *row = new PersonRow(std::move(spec), this);
        row->setObjectName(rowKey(contact.id));
        _column->addWidget(row);
    }
    // Rows keep their height in a taller frame.
    _column->addStretch();
    // A child added to a shown column shows only later: it takes the focus once shown.
    if (!focused.isEmpty())
        if (auto *again = findChild<QWidget *>(focused)) {
            again->show();
            again->setFocus();
        }
}

void ContactPicker::tap(qint64 userId, bool ticked) {
    // The host shows the picker again, which replaces the tapped row: after its own click.
    QMetaObject::invokeMethod(
        this, [this, userId, ticked] { _onChange(userId, ticked); }, Qt::QueuedConnection);
}
