/*
 * Shows a form for writing to the team and puts a confirmation in its place once the message has
 * been accepted. The subject picker and the editor write to _subject and _message, and refresh
 * carries these and _busy over to the controls. Sending locks the form through _busy, waits for
 * contactTeam, then either unlocks the form or swaps the content. Picking and sending are
 * coroutines that hold the page by QPointer, because it can be closed while they wait.
 */
#include "screens/help/contact_team_page.h"

#include "api/detached.h"
#include "api/me.h"
#include "l10n/l10n.h"
#include "screens/help/help_open.h"
#include "state/app_state.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"
#include "widgets/buttons.h"
#include "widgets/common.h"
#include "widgets/pick_choice.h"
#include "widgets/settings_card.h"
#include "widgets/settings_parts.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

Q_LOGGING_CATEGORY(lcContactTeam, "velmora.screens.help")

namespace {

constexpr int kContactWidth = 600;

// Keyed by the codes of contactSubjects. A code missing here yields an empty icon name, so a new
// subject needs an entry too.
const QHash<QString, QString> &subjectIcons() {
    static const QHash<QString, QString> icons{
        {QStringLiteral("appeal"), QStringLiteral("gavel")},
        {QStringLiteral("account"), QStringLiteral("person_outline")},
        {QStringLiteral("keys"), QStringLiteral("key")},
        {QStringLiteral("technical"), QStringLiteral("build")},
        {QStringLiteral("other"), QStringLiteral("more_horiz")},
    };
    return icons;
}

// The check mark in a pale disc of the primary colour.
class ContactSentMark : public QWidget {
public:
    ContactSentMark() { setFixedSize(68, 68); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor disc = Theme::current().color(ColorRole::primary);
        // Only the copy used for the disc is made translucent; the check mark is painted
        // afterwards in the full colour.
        disc.setAlphaF(0.15);
        painter.setPen(Qt::NoPen);
        painter.setBrush(disc);
        painter.drawEllipse(rect());
        // The mark is centred in the fixed size of 68: 17 on each side and 34 for the icon.
        toolkit::paintIcon(painter, QRectF(17, 17, 34, 34), QStringLiteral("check"),
                           Theme::current().color(ColorRole::primary));
    }
};

QWidget *narrow(QWidget *content) { return new PageBody(content, kContactWidth); }

}  // namespace

// The codes in the order the picker shows them, with the appeal first for a restricted account
// only. Each code is also the ending of a text key, "contact_subject_" and the code, so a new one
// needs its translation.
QStringList contactSubjects(bool restricted) {
    QStringList subjects{QStringLiteral("account"), QStringLiteral("keys"), QStringLiteral("technical"),
                         QStringLiteral("other")};
    if (restricted)
        subjects.prepend(QStringLiteral("appeal"));
    return subjects;
}

// The title is read through the parameter because the base class is set up before _state. A
// message handed in is cut to the limit here, as the editor's handler sees only later changes. The
// subject is taken as given, without a comparison with contactSubjects.
ContactTeamPage::ContactTeamPage(AppState &state, std::optional<QString> subject, QString message, QWidget *parent)
    : SettingsPage(l10n::trLang(state.locale(), QStringLiteral("contact_title")), {}, {}, parent), _state(state),
      _subject(std::move(subject)), _message(message.left(kMaxMessage)) {
    setObjectName(QStringLiteral("contact-page"));
    setChildren(form());
}

QString ContactTeamPage::text(const QString &key) const { return l10n::trLang(_state.locale(), key); }

// Creates the controls that refresh works on and calls it last, when all of them exist. Subject
// and message are taken from the members, so values handed to the constructor appear in the form.
QList<QWidget *> ContactTeamPage::form() {
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new SettingsHeader(QStringLiteral("email"), std::nullopt, QString(), text(QStringLiteral("contact_intro"))));

    _subjectTile = new ChoiceTile({.icon = QStringLiteral("topic"),
                                   .title = text(QStringLiteral("contact_subject")),
                                   .value = QString(),
                                   .onTap = [this] { pickSubject(); }});
    _subjectTile->setObjectName(QStringLiteral("contact-subject"));
    layout->addWidget(new SettingsCard({_subjectTile}));

    auto *messageBox = new QWidget;
    auto *messageColumn = new QVBoxLayout(messageBox);
    messageColumn->setContentsMargins(SettingsCard::kMargin + 4, 4, SettingsCard::kMargin + 4, 0);
    messageColumn->setSpacing(4);
    QLabel *label = plainTextLabel(text(QStringLiteral("message")), TextStyle::labelLarge, ColorRole::onSurfaceVariant);
    messageColumn->addWidget(label);
    _editor = new QPlainTextEdit(_message);
    _editor->setObjectName(QStringLiteral("contact-message"));
    _editor->setAccessibleName(label->text());
    _editor->setTabChangesFocus(true);
    _editor->setFont(Theme::current().font(TextStyle::bodyLarge));
    const int line = _editor->fontMetrics().lineSpacing();
    // The editor is between six and twelve lines high plus 16 pixels: with a line spacing of 20
    // that is 136 to 256 pixels.
    _editor->setMinimumHeight(6 * line + 16);
    _editor->setMaximumHeight(12 * line + 16);
    label->setBuddy(_editor);
    messageColumn->addWidget(_editor);
    _counter = plainTextLabel(QString(), TextStyle::bodySmall, ColorRole::onSurfaceVariant);
    _counter->setObjectName(QStringLiteral("contact-counter"));
    _counter->setAlignment(Qt::AlignRight);
    messageColumn->addWidget(_counter);
    layout->addWidget(messageBox);
    connect(_editor, &QPlainTextEdit::textChanged, this, [this] {
        QString typed = _editor->toPlainText();
        if (typed.size() > kMaxMessage) {
            // What goes beyond the limit is refused, as a field with a maximum length does.
            const int cursor = std::min(_editor->textCursor().position(), kMaxMessage);
            typed.truncate(kMaxMessage);
            // Replacing the text would emit textChanged again and enter this handler a second
            // time.
            const QSignalBlocker blocker(_editor);
            _editor->setPlainText(typed);
            // setPlainText moves the cursor to the start, so the position noted before is
            // restored. It was limited to the maximum length, since a position behind the
            // shortened text would not be valid.
            QTextCursor at = _editor->textCursor();
            at.setPosition(cursor);
            _editor->setTextCursor(at);
        }
        _message = typed;
        refresh();
    });

    auto *warning = new QWidget;
    warning->setObjectName(QStringLiteral("contact-warning"));
    auto *warningRow = new QHBoxLayout(warning);
    warningRow->setContentsMargins(SettingsCard::kMargin + 4, 4, SettingsCard::kMargin + 4, 4);
    warningRow->setSpacing(8);
    auto *padlock = new QLabel;
    padlock->setPixmap(toolkit::icon(QStringLiteral("lock_open"), Theme::current().color(ColorRole::error), 18).pixmap(18, 18));
    warningRow->addWidget(padlock, 0, Qt::AlignTop);
    warningRow->addWidget(plainTextLabel(text(QStringLiteral("contact_warning")), TextStyle::bodySmall,
                                         ColorRole::onSurfaceVariant), 1);
    layout->addWidget(warning);

    _send = new KitButton(text(QStringLiteral("send")), KitButton::Style::filled);
    _send->setLeadingIcon(QStringLiteral("send"));
    _send->setObjectName(QStringLiteral("contact-send"));
    connect(_send, &QAbstractButton::clicked, this, &ContactTeamPage::send);
    layout->addWidget(new SettingsButton(_send));
    refresh();
    return {narrow(column)};
}

// The one place where the fields reach the controls; call it after changing _subject, _message or
// _busy. A null _subjectTile means that the form has given way to the confirmation, and there is
// nothing to update.
void ContactTeamPage::refresh() {
    if (!_subjectTile)
        return;
    _subjectTile->setValue(_subject ? text(QStringLiteral("contact_subject_") + *_subject) : text(QStringLiteral("contact_choose")));
    _subjectTile->setEnabled(!_busy);
    _editor->setReadOnly(_busy);
    _editor->setEnabled(!_busy);
    // The counter shows the text as typed, whereas blanks at both ends are dropped on sending: "
    // hi " counts as 5 and goes out as "hi". Three blanks count as 3 but leave the button
    // disabled.
    _counter->setText(QStringLiteral("%1/%2").arg(_message.size()).arg(kMaxMessage));
    _send->setEnabled(!_busy && _subject && !_message.trimmed().isEmpty());
}

void ContactTeamPage::pickSubject() {
    if (_busy)
        return;
    const std::optional<Me> &me = _state.me();
    // Worked out anew at each opening with the state's clock, so the appeal is offered only while
    // a restriction is in force. Without a loaded account it is left out.
    const bool restricted = me && me->restriction(_state.clock().now()).has_value();
    runDetached([](QPointer<ContactTeamPage> page, QStringList subjects, QString current) -> QCoro::Task<> {
        const std::function<QString(const QString &)> keyOf = [](const QString &code) { return QStringLiteral("contact-subject-") + code; };
        // The picker may ask for labels after the page is gone; the bare code then stands in for
        // the text.
        const std::function<QString(const QString &)> labelOf = [page](const QString &code) {
            return page ? page->text(QStringLiteral("contact_subject_") + code) : code;
        };
        const std::function<QString(const QString &)> iconOf = [](const QString &code) { return subjectIcons().value(code); };
        const QString title = page->text(QStringLiteral("contact_subject"));
        const std::optional<QString> picked = co_await pickChoice<QString>(page, subjects, current, keyOf, labelOf, title, iconOf);
        // Closing the picker without a choice keeps the subject chosen earlier.
        if (!picked || !page)
            co_return;
        page->_subject = *picked;
        page->refresh();
    }(this, contactSubjects(restricted), _subject.value_or(QString())), lcContactTeam(), "contact subject: ");
}

void ContactTeamPage::send() {
    // Guards against a second call while one is under way, and makes sure that _subject has a
    // value before it is read below.
    if (_busy || !_subject || _message.trimmed().isEmpty())
        return;
    // Set before the operation starts, so that neither another click nor the subject picker gets
    // through while it runs.
    _busy = true;
    refresh();
    runDetached([](QPointer<ContactTeamPage> page, AppState &state, QString subject, QString message) -> QCoro::Task<> {
        // Subject and message are copied into the operation, which makes it independent of the
        // page and its fields while it runs.
        const std::function<QCoro::Task<QString>()> operation = [&state, subject, message] {
            return state.contactTeam(subject, message);
        };
        const std::optional<QString> reference = co_await runAction(page.data(), operation);
        if (!page)
            co_return;
        page->_busy = false;
        // No value means that sending failed; an empty string is a success without a reference.
        // After a failure the form is unlocked with subject and message as they were, ready for
        // another try.
        if (!reference) {
            page->refresh();
            co_return;
        }
        page->_sent = true;
        page->_reference = *reference;
        // Cleared before the content is replaced, so that a later refresh returns at once instead
        // of reaching for controls of the old form.
        page->_subjectTile = nullptr;
        page->setChildren(page->confirmation());
    }(this, _state, *_subject, _message.trimmed()), lcContactTeam(), "contact: ");
}

// Reads _reference, which send must have set before.
QList<QWidget *> ContactTeamPage::confirmation() {
    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("contact-sent"));
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(24, 32, 24, 16);
    layout->setSpacing(16);
    layout->addWidget(new ContactSentMark, 0, Qt::AlignHCenter);
    QLabel *title = plainTextLabel(text(QStringLiteral("contact_sent_title")), TextStyle::titleLarge, ColorRole::onSurface);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    // A service that filed the message without a reference still received it:
    // the confirmation then names none.
    if (!_reference.isEmpty()) {
        // The account may not be loaded; the address in the text is then empty.
        const std::optional<Me> &me = _state.me();
        QLabel *sent = plainTextLabel(
            l10n::trLang(_state.locale(), QStringLiteral("contact_sent"),
                         {{QStringLiteral("ref"), _reference}, {QStringLiteral("email"), me ? me->email : QString()}}),
            TextStyle::bodyLarge, ColorRole::onSurfaceVariant);
        sent->setObjectName(QStringLiteral("contact-reference"));
        sent->setAlignment(Qt::AlignCenter);
        layout->addWidget(sent);
    }
    auto *close = new KitButton(text(QStringLiteral("close")), KitButton::Style::filled);
    close->setObjectName(QStringLiteral("contact-close"));
    connect(close, &QAbstractButton::clicked, this, [this] { closeHelpPage(this); });
    layout->addWidget(close, 0, Qt::AlignHCenter);
    return {narrow(column)};
}

// Subject and message are taken by value and moved into the page. Without a subject the form asks
// for one and keeps the send button disabled until it is chosen. The task ends when pushHelpPage
// does.
QCoro::Task<> openContactTeam(QWidget *context, AppState &state, std::optional<QString> subject, QString message) {
    co_await pushHelpPage(context, new ContactTeamPage(state, std::move(subject), std::move(message)));
}
