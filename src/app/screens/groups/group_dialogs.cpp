/*
 * Asks for a group's new texts, for a photo action, and for members to add, each as a coroutine
 * that builds its widgets, shows them over the context and awaits the answer. None is returned
 * when there is no context or the dialog is not confirmed. The two form dialogs collect their
 * values in shared pointers while the user types or ticks, because the result is read after the
 * dialog has been answered, when its widgets may be gone.
 */
#include "screens/groups/group_dialogs.h"

#include "l10n/l10n.h"
#include "screens/contact_picker/contact_picker.h"
#include "screens/groups/group_fields.h"
#include "toolkit/overlay_host.h"
#include "toolkit/theme.h"
#include "widgets/answer_dialog.h"
#include "widgets/buttons.h"
#include "widgets/common.h"
#include "widgets/text_label.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

using toolkit::ColorRole;
using toolkit::OverlayHost;
using toolkit::TextStyle;

namespace {

QString dialogText(const QLocale &locale, const char *key) { return l10n::tr(locale, QString::fromLatin1(key)); }

QWidget *dialogTitle(const QString &text) {
    QLabel *title = plainTextLabel(text, TextStyle::titleLarge, ColorRole::onSurface);
    title->setAccessibleName(text);
    return title;
}

// The scrolling list of the add-members dialog: the contact picker over the
// candidates, shown again after each tick; the add button follows the ticks.
class AddMembersList : public QScrollArea {
public:
    AddMembersList(QList<UserInfo> candidates, QString emptyKey, QPointer<KitButton> add)
        : _candidates(std::move(candidates)), _add(std::move(add)), _ticked(std::make_shared<QList<qint64>>()),
          _picker(new ContactPicker([this](qint64 id, bool on) { change(id, on); }, std::move(emptyKey))) {
        setObjectName(QStringLiteral("add-members-list"));
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        viewport()->setAutoFillBackground(false);
        _picker->setAutoFillBackground(false);
        setWidget(_picker);
        // Draws the picker for the first time and disables the add button, as nothing is ticked
        // yet.
        showTicks();
    }

    // Shares ownership of the ids but gives read access only, so the caller can still read them
    // after this widget is destroyed.
    std::shared_ptr<const QList<qint64>> ticked() const { return _ticked; }

    QSize sizeHint() const override {
        // Adds the width of the vertical scroll bar, so the picker keeps its own preferred width
        // when the bar appears.
        return _picker->sizeHint() + QSize(verticalScrollBar()->sizeHint().width(), 0);
    }

private:
    void change(qint64 id, bool on) {
        // Removing first keeps each id in the list at most once. The order is that of the latest
        // ticks: 5 and 7 ticked, then 5 cleared and ticked again, gives 7, 5.
        _ticked->removeAll(id);
        if (on)
            _ticked->append(id);
        showTicks();
    }

    void showTicks() {
        // Null when there are no candidates, since the dialog then has no add button.
        if (_add)
            _add->setEnabled(!_ticked->isEmpty());
        _picker->showContacts(_candidates, QSet<qint64>(_ticked->begin(), _ticked->end()));
    }

    QList<UserInfo> _candidates;
    QPointer<KitButton> _add;
    std::shared_ptr<QList<qint64>> _ticked;
    ContactPicker *_picker;
};

}  // namespace


QCoro::Task<std::optional<GroupTexts>> askGroupTexts(QWidget *context, QString name, QString description) {
    if (!context)
        co_return std::nullopt;
    const QLocale locale = context->locale();
    auto *column = new QWidget;
    // Follows the window with 96 px to spare, between 280 and 420: a context 400 wide gives 304,
    // one of 300 gives 280, one of 1000 gives 420.
    column->setMinimumWidth(std::min(420, std::max(280, context->width() - 96)));
    column->setMaximumWidth(420);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(dialogTitle(dialogText(locale, "edit_group")));
    auto *nameField = new GroupNameField(dialogText(locale, "group_name"), name, QStringLiteral("group-edit-name"));
    layout->addWidget(nameField);
    layout->addSpacing(-8);  // 8 between the two fields
    auto *descriptionField = new GroupDescriptionField(dialogText(locale, "group_description"), description,
                                                       QStringLiteral("group-edit-description"), 2, 5);
    layout->addWidget(descriptionField);
    // Starts with the given texts, so saving without an edit returns them unchanged. Each edit
    // then overwrites its own field.
    auto typed = std::make_shared<GroupTexts>(GroupTexts{name, description});
    QObject::connect(nameField, &GroupNameField::edited, nameField, [typed](const QString &now) { typed->name = now; });
    QObject::connect(descriptionField, &GroupDescriptionField::edited, descriptionField,
                     [typed](const QString &now) { typed->description = now; });
    // Enter in the name field answers the dialog with true and so saves; the description field has
    // no such connection.
    QObject::connect(nameField->field(), &QLineEdit::returnPressed, nameField,
                     [nameField] { OverlayHost::finish(nameField, true); });
    QPointer<QLineEdit> focus(nameField->field());
    // The dialog is not on screen yet, so the focus is set on a later turn of the event loop. The
    // timer is bound to nameField and does not fire once that is gone.
    QTimer::singleShot(0, nameField, [focus] {
        if (focus)
            focus->setFocus();
    });
    const QList<QWidget *> buttons{answerButton(dialogText(locale, "cancel"), KitButton::Style::text, QStringLiteral("group-edit-cancel"), false),
                                   answerButton(dialogText(locale, "save"), KitButton::Style::filled, QStringLiteral("group-edit-save"), true)};
    if (!co_await answeredYes(context, dialogContent(column, buttons)))
        co_return std::nullopt;
    co_return *typed;
}

QCoro::Task<std::optional<QString>> askPhotoAction(QWidget *context) {
    // A missing context and a context without an overlay host end the same way, before any widget
    // is made.
    OverlayHost *host = context ? OverlayHost::of(context) : nullptr;
    if (!host)
        co_return std::nullopt;
    const QLocale locale = context->locale();
    auto *sheet = new QWidget;
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 8, 0, 16);
    layout->setSpacing(0);
    QWidget *change = iconMenuItem(context, QStringLiteral("change"), QStringLiteral("photo_library"), dialogText(locale, "change_photo"));
    change->setObjectName(QStringLiteral("group-photo-sheet-change"));
    QWidget *remove = iconMenuItem(context, QStringLiteral("remove"), QStringLiteral("delete"), dialogText(locale, "remove_photo"));
    remove->setObjectName(QStringLiteral("group-photo-sheet-remove"));
    layout->addWidget(change);
    layout->addWidget(remove);
    const OverlayHost::Options options{OverlayHost::Kind::sheet, {}, context};
    // Empty when the sheet closes without a choice.
    const std::optional<QVariant> answer = co_await host->show(sheet, options);
    if (!answer)
        co_return std::nullopt;
    co_return answer->toString();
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
    layout->addWidget(dialogTitle(dialogText(locale, "add_members")));
    QList<QWidget *> buttons;
    KitButton *add = nullptr;
    // With nobody to add, the only button answers false, so the dialog cannot be confirmed by a
    // button.
    if (candidates.isEmpty()) {
        buttons.append(answerButton(dialogText(locale, "close"), KitButton::Style::text, QStringLiteral("add-members-close"), false));
    } else {
        add = answerButton(dialogText(locale, "add_contact"), KitButton::Style::filled, QStringLiteral("add-members-confirm"), true);
        buttons = {answerButton(dialogText(locale, "cancel"), KitButton::Style::text, QStringLiteral("add-members-cancel"), false), add};
    }
    // The candidates are moved away here, so the isEmpty test has to come before.
    auto *list = new AddMembersList(std::move(candidates),
                                    anyContacts ? QStringLiteral("no_more_contacts") : QStringLiteral("no_contacts"), add);
    layout->addWidget(list, 1);
    // The ticked ids outlive the dialog's widgets.
    const std::shared_ptr<const QList<qint64>> ticked = list->ticked();
    const bool confirmed = co_await answeredYes(context, dialogContent(column, buttons));
    // Confirming with nothing ticked also counts as no answer, so a returned list is never empty.
    if (!confirmed || ticked->isEmpty())
        co_return std::nullopt;
    co_return *ticked;
}
