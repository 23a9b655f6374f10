/*
 * Shows the call settings and keeps them in step with the app state. The constructor builds the
 * lasting parts once: two empty holders, the number field and its draft. refresh() then fills the
 * holders with new rows on each state change, while the number field stays in place. The field and
 * the HandsfreeDraft mirror each other: typing goes in through edit(), and showDraft() writes the
 * draft back with its marks. Saves go out through the draft's hooks and sendNumber(), and the
 * destructor sends what is still pending.
 */
#include "calls/ui/call_settings_page.h"

#include "calls/ui/handsfree_draft.h"
#include "l10n/l10n.h"
#include "screens/auth/form_parts.h"
#include "screens/settings/settings_registry.h"
#include "screens/settings/settings_rows.h"
#include "state/app_state.h"
#include "state/device_settings.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"
#include "widgets/buttons.h"
#include "widgets/common.h"
#include "widgets/phone_format.h"
#include "widgets/settings_card.h"
#include "widgets/settings_parts.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

namespace {

// The column is installed on the holder, which then owns it. No margins or spacing, so the rows
// put in later lie as if the holder were not there.
QVBoxLayout *holderIn(QWidget *holder) {
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return column;
}

// takeAt() hands the layout item over, so it is deleted here apart from its widget. The new
// children get the column's widget as parent through addWidget(); an empty list just clears the
// column.
void replaceIn(QVBoxLayout *column, const QList<QWidget *> &children) {
    while (QLayoutItem *item = column->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Out of the tree at once; deleted later, as a switch may be inside its own click.
            widget->hide();
            // Without a parent the old row is no longer found by findChildren(), with which
            // refresh() looks for the new row of the same name.
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
    for (QWidget *child : children)
        column->addWidget(child);
}

// The text is taken by value, so it lives in the coroutine's frame across the wait; the state is a
// reference and must outlive the save. The QPointer turns null if the page goes meanwhile. Only
// the number is set in the changes, and the result tells the draft whether it was saved.
QCoro::Task<bool> sendNumber(QPointer<QWidget> context, AppState &state, QString text) {
    AppState::ProfileChanges changes;
    changes.handsfreePhone = text;
    // A named local, so that the callable and its copy of the changes stay alive until the awaited
    // action is done.
    const std::function<QCoro::Task<>()> save = [&state, changes] { return state.updateProfile(changes); };
    const bool saved = co_await runAction(context, save, l10n::trLang(state.locale(), QStringLiteral("saved")));
    co_return saved;
}

} // namespace

CallSettingsPage::CallSettingsPage(AppState &state, QWidget *parent)
    : SettingsPage(l10n::trLang(state.locale(), QStringLiteral("calls_title")), {}, {}, parent), _state(state) {
    setObjectName(QStringLiteral("call-settings-page"));
    // The draft reaches the account through these hooks alone. The saved number is read anew at
    // each call and is empty when there is no account; a detached save is held by the state, not
    // by the page.
    HandsfreeDraft::Hooks hooks{
        .saved = [&state] { return state.me() ? state.me()->handsfreePhone : QString(); },
        .send = [this, &state](QString text) { return sendNumber(this, state, std::move(text)); },
        .detach = [&state](QCoro::Task<> save) { state.detach(std::move(save), "numéro : "); }};
    // Made before the sections, because handsfreeCard() fills its field from the draft.
    _draft = new HandsfreeDraft(state.clock(), std::move(hooks), this);
    setChildren({networkSection(), handsfreeHeader(), handsfreeCard()});
    connect(_draft, &HandsfreeDraft::changed, this, &CallSettingsPage::showDraft);
    connect(&state, &AppState::changed, this, &CallSettingsPage::refresh);
    // The signals tell of later changes only, so the first rows are drawn here, once both holders
    // and the field exist.
    refresh();
}

// A number typed but not yet sent would be lost with the page. It goes straight to updateProfile()
// instead of through sendNumber(), which wants the page as its context, and the state carries the
// task on after the page is gone.
CallSettingsPage::~CallSettingsPage() {
    if (const std::optional<QString> pending = _draft->leave()) {
        AppState::ProfileChanges changes;
        changes.handsfreePhone = *pending;
        _state.detach(_state.updateProfile(changes), "numéro : ");
    }
}

QString CallSettingsPage::text(const QString &key) const { return l10n::trLang(_state.locale(), key); }

// Just an empty holder: refresh() fills it through _network, or leaves it empty when the relay
// setting is not available.
QWidget *CallSettingsPage::networkSection() {
    auto *holder = new QWidget;
    _network = holderIn(holder);
    return holder;
}

QWidget *CallSettingsPage::handsfreeHeader() {
    auto *line = new QWidget;
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, SettingsCard::kMargin, 0);
    row->setSpacing(0);
    row->addWidget(new SettingsSection(text(QStringLiteral("handsfree_section"))), 1);
    const QString why = text(QStringLiteral("handsfree_why_title"));
    auto *info = new QToolButton;
    info->setObjectName(QStringLiteral("handsfree-info"));
    info->setAutoRaise(true);
    info->setIcon(toolkit::icon(QStringLiteral("info_outline"), Theme::current().color(ColorRole::onSurfaceVariant), 20));
    info->setToolTip(why);
    // The button shows an icon without text, so a screen reader needs this name.
    info->setAccessibleName(why);
    info->setCursor(Qt::PointingHandCursor);
    connect(info, &QToolButton::clicked, this, [this] { showHandsfreeInfo(this); });
    row->addWidget(info, 0, Qt::AlignBottom);
    return line;
}

// Built once and not replaced by refresh(), so a state change does not take the field away while
// someone types. Only the row in the _hidden holder is drawn anew.
QWidget *CallSettingsPage::handsfreeCard() {
    const Theme &theme = Theme::current();
    QLineEdit *field = makeTextField(QStringLiteral("handsfree-phone"));
    field->setPlaceholderText(QStringLiteral("+41 79 123 45 67"));
    field->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    field->addAction(toolkit::icon(QStringLiteral("smartphone"), theme.color(ColorRole::onSurfaceVariant)),
                     QLineEdit::LeadingPosition);
    _savedMark = field->addAction(toolkit::icon(QStringLiteral("check_circle"), e2eeGreen(theme)),
                                  QLineEdit::TrailingPosition);
    _savedMark->setObjectName(QStringLiteral("handsfree-saved"));
    _savedMark->setToolTip(text(QStringLiteral("saved")));
    _clear = field->addAction(toolkit::icon(QStringLiteral("clear"), theme.color(ColorRole::onSurfaceVariant)),
                              QLineEdit::TrailingPosition);
    _clear->setObjectName(QStringLiteral("handsfree-clear"));
    _clear->setToolTip(text(QStringLiteral("handsfree_clear")));
    connect(_clear, &QAction::triggered, this, [this] { _state.detach(_draft->clear(), "numéro : "); });
    PhoneNumberFormatter::attach(field);
    // Filled before textChanged is connected, so the first text does not count as an edit.
    field->setText(_draft->text());
    connect(field, &QLineEdit::textChanged, this, [this](const QString &now) {
        // showDraft() also sets the field's text and so comes through here; a text equal to the
        // draft's is not an edit and stops the round trip.
        if (now != _draft->text())
            _draft->edit(now);
    });
    connect(field, &QLineEdit::returnPressed, this, [this] { _state.detach(_draft->save(), "numéro : "); });
    // Focus changes have no signal on a line edit, so eventFilter() picks them up for the draft.
    field->installEventFilter(this);
    _phone = new LabelledField(field, text(QStringLiteral("handsfree_phone")));
    _phone->setContentsMargins(16, 12, 16, 4);

    // "optional · recommended", and under it the explanation behind a small text button.
    auto *note = new QWidget;
    auto *noteColumn = new QVBoxLayout(note);
    noteColumn->setContentsMargins(16, 0, 16, 4);
    noteColumn->setSpacing(0);
    auto *noteRow = new QHBoxLayout;
    noteRow->setSpacing(4);
    auto *optional = new QLabel(text(QStringLiteral("handsfree_optional")) + QStringLiteral(" · "));
    optional->setTextFormat(Qt::PlainText);
    optional->setFont(theme.font(TextStyle::bodySmall));
    QPalette muted = optional->palette();
    muted.setColor(QPalette::WindowText, theme.color(ColorRole::onSurfaceVariant));
    optional->setPalette(muted);
    noteRow->addWidget(optional, 0, Qt::AlignTop);
    auto *recommended = new QLabel(text(QStringLiteral("handsfree_recommended")));
    recommended->setTextFormat(Qt::PlainText);
    recommended->setWordWrap(true);
    QFont bold = theme.font(TextStyle::bodySmall);
    bold.setBold(true);
    recommended->setFont(bold);
    noteRow->addWidget(recommended, 1);
    noteColumn->addLayout(noteRow);
    auto *why = new KitButton(text(QStringLiteral("handsfree_why")), KitButton::Style::text);
    why->setObjectName(QStringLiteral("handsfree-why"));
    connect(why, &QAbstractButton::clicked, this, [this] { showHandsfreeInfo(this); });
    noteColumn->addWidget(why, 0, Qt::AlignLeft);

    auto *hidden = new QWidget;
    _hidden = holderIn(hidden);
    return new SettingsCard({_phone, note, hidden}, {.dividers = false});
}

// Makes a new row from the present account each time. With no account or an empty number the row
// is still shown, but it cannot be switched, as there is nothing to hide.
QWidget *CallSettingsPage::hiddenRow() {
    const bool hasNumber = _state.me() && !_state.me()->handsfreePhone.isEmpty();
    SettingsRow::Options options{.icon = QStringLiteral("visibility_off"),
                                 .title = text(QStringLiteral("handsfree_hidden")),
                                 .subtitle = text(QStringLiteral("handsfree_hidden_short"))};
    SettingsRow *row = switchRow(options, _state.me() && _state.me()->handsfreeHidden, QStringLiteral("handsfree-hidden"),
                                 [this](bool on) {
                                     AppState::ProfileChanges changes;
                                     changes.handsfreeHidden = on;
                                     // Binds the state itself rather than the page, and copies the
                                     // changes, so the action needs nothing from this row, which
                                     // the next refresh() replaces.
                                     runChange(this, [&app = _state, changes] { return app.updateProfile(changes); });
                                 });
    row->setEnabled(hasNumber);
    return row;
}

// Runs at each state change. When logged out it returns at once and leaves the page as it was
// drawn.
void CallSettingsPage::refresh() {
    if (!_state.loggedIn())
        return;
    // The row that had the keyboard has it again once drawn anew.
    const QWidget *focused = QApplication::focusWidget();
    // The object name is what an old row and its successor share. Focus outside this page gives an
    // empty key, and then no focus is moved.
    const QString focusKey = focused && isAncestorOf(focused) ? focused->objectName() : QString();
    QList<QWidget *> network;
    if (settingsEntry(QStringLiteral("call_relay")).available(_state)) {
        DeviceSettings &device = _state.device();
        const bool relay = device.callRelay();
        // A relay that is switched on stays switchable even when it is not offered, so it can
        // still be turned off. Off and not offered gives a disabled row with the "none" text; in
        // the other cases the row is enabled with its description.
        const bool offered = _state.callRelayForced();
        const SettingsEntry &relayEntry = settingsEntry(QStringLiteral("call_relay"));
        const SettingsEntry &lowEntry = settingsEntry(QStringLiteral("call_low_data"));
        SettingsRow *relayRow = switchRow(
            {.icon = relayEntry.icon,
             .title = text(QStringLiteral("call_relay")),
             .subtitle = text(offered || relay ? QStringLiteral("call_relay_desc") : QStringLiteral("call_relay_none"))},
            relay, QStringLiteral("call_relay"), [this](bool on) {
                // Stored first, so that listeners told on the next line read the new value.
                _state.device().setCallRelay(on);
                _state.notifyListeners();
            });
        relayRow->setEnabled(offered || relay);
        SettingsRow *lowRow = switchRow({.icon = lowEntry.icon,
                                         .title = text(QStringLiteral("call_low_data")),
                                         .subtitle = text(QStringLiteral("call_low_data_desc"))},
                                        device.callLowData(), QStringLiteral("call_low_data"), [this](bool on) {
                                            _state.device().setCallLowData(on);
                                            _state.notifyListeners();
                                        });
        network << new SettingsSection(text(QStringLiteral("calls_network"))) << new SettingsCard({relayRow, lowRow})
                << new SettingsNote(text(QStringLiteral("calls_network_note")));
    }
    replaceIn(_network, network);
    replaceIn(_hidden, {hiddenRow()});
    // The old widget is still a valid pointer, since replaceIn() only schedules its deletion, but
    // it is hidden by now. The number field is not replaced and stays visible, so it keeps its
    // focus and this step is skipped.
    if (!focusKey.isEmpty() && !(focused && focused->isVisible()))
        for (QWidget *again : findChildren<QWidget *>(focusKey))
            if (again != focused && again->parentWidget()) {
                // A widget added to a layout is otherwise shown later by the event loop, and a
                // hidden one cannot take the focus at once.
                again->show();
                again->setFocus(Qt::OtherFocusReason);
                break;
            }
    // The draft takes in the new saved number before it is drawn. showDraft() is called directly,
    // so the marks are right even if the draft announces no change.
    _draft->sync();
    showDraft();
}

void CallSettingsPage::showDraft() {
    QLineEdit *field = _phone->field();
    // Setting the text moves the cursor to the end, so it is left alone when it already matches.
    if (field->text() != _draft->text())
        field->setText(_draft->text());
    const bool filled = !_draft->text().isEmpty();
    // A saved number shows the check and the clear button, a number that differs from the saved
    // one shows the clear button only, and an empty field shows neither.
    _savedMark->setVisible(filled && _draft->matchesSaved());
    _clear->setVisible(filled);
    _phone->setError(_draft->notSaved() ? text(QStringLiteral("handsfree_not_saved")) : QString());
}

bool CallSettingsPage::eventFilter(QObject *watched, QEvent *event) {
    // The filter is installed before _phone is set, so events can arrive while it is still null.
    // The event goes on to the base class, because the field itself must handle its focus too.
    if (_phone && watched == _phone->field()) {
        if (event->type() == QEvent::FocusIn)
            _draft->focusGained();
        else if (event->type() == QEvent::FocusOut)
            _state.detach(_draft->focusLost(), "numéro : ");
    }
    return SettingsPage::eventFilter(watched, event);
}
