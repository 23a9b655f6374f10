/*
 * Edits one text in a bottom sheet and hands it to a save function given by the caller, so the
 * sheet itself does not know which text it edits. editProfileText() shows the sheet and waits for
 * its answer; the sheet gives that answer through OverlayHost::finish(), with true after a save
 * and an empty value otherwise. While a save runs, a busy flag keeps a second one from starting.
 */
#include "screens/settings/profile/profile_edit_sheet.h"

#include "api/detached.h"
#include "l10n/l10n.h"
#include "screens/settings/settings_rows.h"
#include "toolkit/overlay_host.h"
#include "toolkit/theme.h"
#include "widgets/buttons.h"
#include "widgets/common.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::TextStyle;

ProfileEditSheet::ProfileEditSheet(ProfileEdit edit, const QString &language, QWidget *parent)
    : QWidget(parent), _edit(std::move(edit)), _language(language), _text(new QLineEdit) {
    // The lambda holds a reference to the constructor's argument, so it may be used only while the
    // constructor runs; later texts use _language.
    const auto text = [&language](const char *key) { return l10n::trLang(language, QString::fromLatin1(key)); };
    setObjectName(QStringLiteral("profile-edit-sheet"));
    _text->setObjectName(QStringLiteral("profile-edit-field"));
    _text->setMaxLength(_edit.maxLength);
    _text->setText(_edit.initial);
    _text->setPlaceholderText(_edit.hint);
    _text->setAccessibleName(_edit.title);
    styleTextField(_text);
    // Enter takes the same path as the button, so save() has to guard against repeats itself:
    // disabling the button does not stop this signal.
    connect(_text, &QLineEdit::returnPressed, this, &ProfileEditSheet::save);
    _counter = plainTextLabel({}, TextStyle::bodySmall, ColorRole::onSurfaceVariant);
    _counter->setAlignment(Qt::AlignRight);
    const auto count = [this] {
        _counter->setText(QStringLiteral("%1/%2").arg(_text->text().size()).arg(_edit.maxLength));
    };
    connect(_text, &QLineEdit::textChanged, this, count);
    // The initial text was set before the signal was connected, so the counter needs this first
    // call.
    count();
    _error = plainTextLabel({}, TextStyle::bodySmall, ColorRole::error);
    _error->setObjectName(QStringLiteral("profile-edit-error"));
    _error->hide();

    auto *cancel = new KitButton(text("cancel"), KitButton::Style::text);
    cancel->setObjectName(QStringLiteral("profile-edit-cancel"));
    connect(cancel, &QAbstractButton::clicked, this, [this] { toolkit::OverlayHost::finish(this, QVariant()); });
    _saveButton = new KitButton(text("save"), KitButton::Style::filled);
    _saveButton->setObjectName(QStringLiteral("profile-edit-save"));
    connect(_saveButton, &QAbstractButton::clicked, this, &ProfileEditSheet::save);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 8, 24, 24);
    layout->setSpacing(8);
    QLabel *title = plainTextLabel(_edit.title, TextStyle::titleMedium, ColorRole::onSurface);
    layout->addWidget(title);
    layout->addWidget(_text);
    layout->addWidget(_counter);
    layout->addWidget(_error);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(_saveButton);
    layout->addLayout(buttons);
    // The focus is asked for on the next turn of the event loop, because the sheet has not yet
    // been handed to its host while the constructor runs.
    QTimer::singleShot(0, _text, [field = QPointer<QLineEdit>(_text)] {
        if (field)
            field->setFocus(Qt::OtherFocusReason);
    });
}

void ProfileEditSheet::save() {
    if (_busy)
        return;
    runDetached(_save(), lcSettingsPages(), "profile edit: ");
}

// Both sides are compared trimmed: with "Ann" as the initial text, " Ann " closes the sheet and
// sends nothing. Otherwise the trimmed text is sent, which is an empty string when the user has
// cleared a text that was not empty.
QCoro::Task<> ProfileEditSheet::_save() {
    const QString trimmed = _text->text().trimmed();
    if (trimmed == _edit.initial.trimmed()) {
        toolkit::OverlayHost::finish(this, QVariant());
        co_return;
    }
    QPointer<ProfileEditSheet> self(this);
    _busy = true;
    _saveButton->setEnabled(false);
    _error->hide();
    QString failure;
    try {
        co_await _edit.save(trimmed);
    } catch (const std::exception &error) {
        failure = l10n::trError(QLocale(_language), error);
    }
    if (!self)
        co_return;
    if (failure.isEmpty()) {
        // The busy flag stays set on success, since the sheet is finished and must not send again.
        // Only a failure clears it, so that the user can try once more.
        toolkit::OverlayHost::finish(this, true);
        co_return;
    }
    _busy = false;
    _saveButton->setEnabled(true);
    _error->setText(failure);
    _error->show();
}

// Gives false when the context has no overlay host, when the sheet ends without an answer, and
// when it was cancelled or left unchanged, because an empty QVariant converts to false.
QCoro::Task<bool> editProfileText(QWidget *context, ProfileEdit edit, QString language) {
    auto *host = toolkit::OverlayHost::of(context);
    if (!host)
        co_return false;
    auto *sheet = new ProfileEditSheet(std::move(edit), language);
    const toolkit::OverlayHost::Options options{toolkit::OverlayHost::Kind::sheet, {}, context};
    const std::optional<QVariant> answer = co_await host->show(sheet, options);
    co_return answer && answer->toBool();
}
