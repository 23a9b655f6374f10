#include "screens/groups/group_dialogs.h"

#include "l10n/l10n.h"
#include "screens/contacts/person_row.h"
#include "screens/groups/group_fields.h"
#include "toolkit/overlay_host.h"
#include "toolkit/theme.h"
#include "widgets/buttons.h"
#include "widgets/common.h"
#include "widgets/text_label.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

using toolkit::ColorRole;
using toolkit::OverlayHost;
using toolkit::TextStyle;

namespace {

QString tr(const QLocale &locale, const char *key) { return l10n::tr(locale, QString::fromLatin1(key)); }

KitButton *closingButton(const QString &label, KitButton::Style style, const QString &key, bool answer) {
    auto *button = new KitButton(label, style);
    button->setObjectName(key);
    QObject::connect(button, &QAbstractButton::clicked, button, [button, answer] { OverlayHost::finish(button, answer); });
    return button;
}

QCoro::Task<bool> shownAndConfirmed(QWidget *context, QWidget *content) {
    OverlayHost *host = OverlayHost::of(context);
    if (!host) {
        delete content;
        co_return false;
    }
    const OverlayHost::Options options{OverlayHost::Kind::dialog, {}, context};
    const std::optional<QVariant> answer = co_await host->show(content, options);
    co_return answer && answer->toBool();
}

QWidget *dialogTitle(const QString &text) {
    QLabel *title = plainTextLabel(text, TextStyle::titleLarge, ColorRole::onSurface);
    title->setAccessibleName(text);
    return title;
}

// The scrolling list of the add-members dialog: the picker over the
// candidates, drawn again after each tick; the add button follows the ticks.
class AddMembersList : public QScrollArea {
public:
    AddMembersList(QList<UserInfo> candidates, QString empty, QPointer<KitButton> add)
        : _candidates(std::move(candidates)), _empty(std::move(empty)), _add(std::move(add)),
          _ticked(std::make_shared<QList<qint64>>()) {
        setObjectName(QStringLiteral("add-members-list"));
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        viewport()->setAutoFillBackground(false);
        draw(std::nullopt);
    }

    std::shared_ptr<const QList<qint64>> ticked() const { return _ticked; }

    QSize sizeHint() const override {
        const QSize content = widget() ? widget()->sizeHint() : QSize();
        return content + QSize(verticalScrollBar()->sizeHint().width(), 0);
    }

private:
    void change(qint64 id, bool on) {
        _ticked->removeAll(id);
        if (on)
            _ticked->append(id);
        // After the click that asked for it has ended.
        QTimer::singleShot(0, this, [this, id] { draw(id); });
    }

    void draw(std::optional<qint64> focus) {
        if (_add)
            _add->setEnabled(!_ticked->isEmpty());
        QWidget *picker = groupContactPicker(_candidates, *_ticked, [this](qint64 id, bool on) { change(id, on); }, _empty);
        const int at = verticalScrollBar()->value();
        delete takeWidget();
        picker->setAutoFillBackground(false);
        setWidget(picker);
        verticalScrollBar()->setValue(at);
        if (focus)
            if (auto *row = picker->findChild<QWidget *>(QStringLiteral("contact-pick-%1").arg(*focus)))
                row->setFocus();
    }

    QList<UserInfo> _candidates;
    QString _empty;
    QPointer<KitButton> _add;
    std::shared_ptr<QList<qint64>> _ticked;
};

}  // namespace


QCoro::Task<std::optional<GroupTexts>> askGroupTexts(QWidget *context, QString name, QString description) {
    if (!context)
        co_return std::nullopt;
    const QLocale locale = context->locale();
    auto *column = new QWidget;
    column->setMinimumWidth(std::min(420, std::max(280, context->width() - 96)));
    column->setMaximumWidth(420);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(dialogTitle(tr(locale, "edit_group")));
    auto *nameField = new GroupNameField(tr(locale, "group_name"), name, QStringLiteral("group-edit-name"));
    layout->addWidget(nameField);
    layout->addSpacing(-8);  // 8 between the two fields
    auto *descriptionField = new GroupDescriptionField(tr(locale, "group_description"), description,
                                                       QStringLiteral("group-edit-description"), 2, 5);
    layout->addWidget(descriptionField);
    auto typed = std::make_shared<GroupTexts>(GroupTexts{name, description});
    QObject::connect(nameField, &GroupNameField::edited, nameField, [typed](const QString &now) { typed->name = now; });
    QObject::connect(descriptionField, &GroupDescriptionField::edited, descriptionField,
                     [typed](const QString &now) { typed->description = now; });
    QObject::connect(nameField->field(), &QLineEdit::returnPressed, nameField,
                     [nameField] { OverlayHost::finish(nameField, true); });
    QPointer<QLineEdit> focus(nameField->field());
    QTimer::singleShot(0, nameField, [focus] {
        if (focus)
            focus->setFocus();
    });
    const QList<QWidget *> buttons{closingButton(tr(locale, "cancel"), KitButton::Style::text, QStringLiteral("group-edit-cancel"), false),
                                   closingButton(tr(locale, "save"), KitButton::Style::filled, QStringLiteral("group-edit-save"), true)};
    if (!co_await shownAndConfirmed(context, dialogContent(column, buttons)))
        co_return std::nullopt;
    co_return *typed;
}

QCoro::Task<std::optional<QString>> askPhotoAction(QWidget *context) {
    OverlayHost *host = context ? OverlayHost::of(context) : nullptr;
    if (!host)
        co_return std::nullopt;
    const QLocale locale = context->locale();
    auto *sheet = new QWidget;
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 8, 0, 16);
    layout->setSpacing(0);
    QWidget *change = iconMenuItem(context, QStringLiteral("change"), QStringLiteral("photo_library"), tr(locale, "change_photo"));
    change->setObjectName(QStringLiteral("group-photo-sheet-change"));
    QWidget *remove = iconMenuItem(context, QStringLiteral("remove"), QStringLiteral("delete"), tr(locale, "remove_photo"));
    remove->setObjectName(QStringLiteral("group-photo-sheet-remove"));
    layout->addWidget(change);
    layout->addWidget(remove);
    const OverlayHost::Options options{OverlayHost::Kind::sheet, {}, context};
    const std::optional<QVariant> answer = co_await host->show(sheet, options);
    if (!answer)
        co_return std::nullopt;
    co_return answer->toString();
}

QWidget *groupContactPicker(const QList<UserInfo> &contacts, const QList<qint64> &selected,
                            std::function<void(qint64, bool)> changed, const QString &emptyText) {
    if (contacts.isEmpty())
        return listNote(emptyText, 24);
    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("contact-picker"));
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const UserInfo &contact : contacts) {
        const bool ticked = selected.contains(contact.id);
        PersonRow::Spec spec;
        spec.user = contact;
        spec.line = QStringLiteral("@") + contact.username;
        spec.selected = ticked;
        spec.onlineMark = true;
        // The row keeps its own tick until the host draws the list again: a
        // second tap before that still reverses the first.
        spec.onTap = [changed, id = contact.id, tick = std::make_shared<bool>(ticked)] {
            *tick = !*tick;
            changed(id, *tick);
        };
        auto *row = new PersonRow(spec);
        row->setObjectName(QStringLiteral("contact-pick-%1").arg(contact.id));
        layout->addWidget(row);
    }
    return column;
}

QCoro::Task<std::optional<QList<qint64>>> askNewMembers(QWidget *context, QList<UserInfo> candidates, bool anyContacts) {
    if (!context)
        co_return std::nullopt;
    const QLocale locale = context->locale();
    auto *column = new QWidget;
    column->setMinimumWidth(std::min(400, std::max(280, context->width() - 96)));
    column->setMaximumWidth(400);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(dialogTitle(tr(locale, "add_members")));
    QList<QWidget *> buttons;
    KitButton *add = nullptr;
    if (candidates.isEmpty()) {
        buttons.append(closingButton(tr(locale, "close"), KitButton::Style::text, QStringLiteral("add-members-close"), false));
    } else {
        add = closingButton(tr(locale, "add_contact"), KitButton::Style::filled, QStringLiteral("add-members-confirm"), true);
        buttons = {closingButton(tr(locale, "cancel"), KitButton::Style::text, QStringLiteral("add-members-cancel"), false), add};
    }
    auto *list = new AddMembersList(std::move(candidates), tr(locale, anyContacts ? "no_more_contacts" : "no_contacts"), add);
    layout->addWidget(list, 1);
    // The ticked ids outlive the dialog's widgets.
    const std::shared_ptr<const QList<qint64>> ticked = list->ticked();
    const bool confirmed = co_await shownAndConfirmed(context, dialogContent(column, buttons));
    if (!confirmed || ticked->isEmpty())
        co_return std::nullopt;
    co_return *ticked;
}
