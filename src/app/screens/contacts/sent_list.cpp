/*
 * Lists the outgoing contact requests and e-mail invitations and runs their cancel, resend, revoke
 * and archive actions. Requests are read from AppState on each rebuild, while invitations are a
 * copy kept here that reload() replaces. Both paths end in rebuild(), which compares a text
 * signature of the content with the last one shown and recreates the widgets only when it differs.
 * The actions are coroutines, so those that touch the list after waiting first check through a
 * QPointer that it still exists.
 */
#include "screens/contacts/sent_list.h"

#include "api/detached.h"
#include "screens/contacts/archivable.h"
#include "screens/contacts/contacts_rules.h"
#include "screens/contacts/person_row.h"
#include "screens/home/chat_text.h"
#include "state/app_state.h"
#include "state/app_state_logging.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"
#include "widgets/buttons.h"
#include "widgets/common.h"
#include "widgets/elided_label.h"
#include "widgets/formatters.h"
#include "widgets/text_label.h"
#include "toolkit/accessibility.h"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

namespace {

using Operation = std::function<QCoro::Task<>()>;

// Ends the object names of the tiles, as in req-7-true for an archived request 7.
QString archivedText(bool archived) { return archived ? QStringLiteral("true") : QStringLiteral("false"); }

// Sums up a request for the comparison in rebuild(). A field missing here does not cause a redraw
// when it alone changes, so whatever a tile newly shows belongs in it too. A request with no
// sending time counts as 0.
QString requestSignature(const ContactRequest &request) {
    return QStringLiteral("r%1:%2:%3:%4:%5")
        .arg(request.id)
        .arg(request.to.displayName, request.to.badge)
        .arg(request.lastSentAt ? request.lastSentAt->toSecsSinceEpoch() : 0)
        .arg(request.archived);
}

// Does the same for an invitation; the leading i keeps it apart from a request, which starts with
// r, even when both have the same id.
QString invitationSignature(const Invitation &invitation) {
    return QStringLiteral("i%1:%2:%3:%4:%5")
        .arg(invitation.id)
        .arg(invitation.email, invitation.status)
        .arg(invitation.resendsLeft)
        .arg(invitation.archived);
}

}  // namespace

// The first rebuild() runs before any invitation is loaded, so it shows the requests and a
// progress bar. Loading waits for showEvent, which spares the call for a list that is never
// opened.
SentList::SentList(AppState &state, Heading heading, QWidget *parent)
    : QWidget(parent), _state(state), _heading(std::move(heading)) {
    setObjectName(QStringLiteral("sent-list"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    connect(&state, &AppState::changed, this, &SentList::rebuild);
    rebuild();
}

void SentList::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (_firstLoadStarted)
        return;
    // Set before the load starts, so that hiding and showing the list during the wait does not
    // start a second one. Later refreshes go through reload().
    _firstLoadStarted = true;
    runDetached(reload(), lcState(), "invitations: ");
}

QCoro::Task<> SentList::reload() {
    // The widget can be destroyed while the call is awaited; the guard then turns null and no
    // member is touched afterwards. The reference to the state is taken out beforehand, so the
    // operation does not need this widget.
    QPointer<SentList> guard(this);
    AppState &state = _state;
    const std::function<QCoro::Task<QList<Invitation>>()> list = [&state] { return state.listInvitations(); };
    const std::optional<QList<Invitation>> invitations = co_await runAction(this, list);
    // Without a result the list on screen stays as it was. An empty list is a result and does
    // replace it.
    if (!invitations || !guard)
        co_return;
    _invitations = *invitations;
    rebuild();
}

// Works in a fixed order: sort entries into current and archived, compare signatures, clear the
// column, then fill it from top to bottom. Everything that affects the picture must be in the
// signature before the comparison.
void SentList::rebuild() {
    QList<ContactRequest> active;
    QList<ContactRequest> archivedRequests;
    for (const ContactRequest &request : _state.outgoing())
        (request.archived ? archivedRequests : active).append(request);
    QList<Invitation> open;
    QList<Invitation> archivedInvitations;
    for (const Invitation &invitation : _invitations.value_or(QList<Invitation>{}))
        (invitation.archived ? archivedInvitations : open).append(invitation);
    const bool closed = _state.me() && _state.me()->invitesClosed();
    // The day is included because the tiles word their times relative to now: the first rebuild
    // after midnight redraws them even if no entry has changed. The expanded flag is there so that
    // the archive toggle gets past the comparison.
    QString signature = QStringLiteral("%1|%2|%3|%4|%5")
                            .arg(locale().name())
                            .arg(loaded())
                            .arg(_expanded)
                            .arg(closed)
                            .arg(_state.clock().now().date().toJulianDay());
    // Archived entries count too, even while folded, because the toggle shows their number.
    for (const ContactRequest &request : _state.outgoing())
        signature += QLatin1Char('|') + requestSignature(request);
    for (const Invitation &invitation : _invitations.value_or(QList<Invitation>{}))
        signature += QLatin1Char('|') + invitationSignature(invitation);
    // AppState::changed can fire for things that do not concern this list. Leaving early keeps the
    // existing widgets, and with them the keyboard focus.
    if (signature == _shown)
        return;
    _shown = signature;
    // takeAt() hands the layout item over to the caller, and deleting the item does not delete its
    // widget, so both are deleted here. The widgets go at once, not later, so this must not run
    // inside a signal of one of them.
    while (QLayoutItem *item = _column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (!active.isEmpty()) {
        _column->addWidget(_heading(QStringLiteral("outgoing_requests")));
        for (const ContactRequest &request : active)
            _column->addWidget(requestTile(request));
    }
    _column->addWidget(_heading(QStringLiteral("invitations")));
    // Not loaded and loaded but empty are different states: the first shows the bar, the second
    // the note. The note also appears when all invitations are archived.
    if (!_invitations) {
        auto *progress = new QProgressBar(this);
        progress->setObjectName(QStringLiteral("invitations-loading"));
        // An empty range makes the bar a busy indicator without a percentage.
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setFixedHeight(4);
        progress->setAccessibleName(trIn(this, QStringLiteral("invitations")));
        _column->addWidget(progress);
    } else if (open.isEmpty()) {
        QLabel *none = plainTextLabel(trIn(this, QStringLiteral("invitations_none")), TextStyle::bodySmall,
                                      ColorRole::onSurfaceVariant);
        none->setObjectName(QStringLiteral("invitations-none"));
        none->setContentsMargins(0, 8, 0, 8);
        _column->addWidget(none);
    } else {
        for (const Invitation &invitation : open)
            _column->addWidget(invitationTile(invitation));
    }
    // Requests and invitations share one archive: two archived requests and one archived
    // invitation give a toggle with n = 3. With none, neither the divider nor the toggle is made.
    const qsizetype archivedCount = archivedRequests.size() + archivedInvitations.size();
    if (archivedCount == 0)
        return;
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(17);
    _column->addWidget(divider);
    auto *toggle = new KitButton(trIn(this, QStringLiteral("archived_requests"),
                                      {{QStringLiteral("n"), QString::number(archivedCount)}}),
                                 KitButton::Style::text, this);
    toggle->setObjectName(QStringLiteral("sent-archived"));
    toggle->setLeadingIcon(QStringLiteral("archive"));
    toggle->setTrailingIcon(_expanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more"));
    toggle->setCheckable(true);
    toggle->setChecked(_expanded);
    connect(toggle, &QAbstractButton::clicked, this, [this] {
        _expanded = !_expanded;
        // Queued because rebuild() deletes this very button, which is still emitting clicked. The
        // call runs once control is back in the event loop.
        QMetaObject::invokeMethod(this, &SentList::rebuild, Qt::QueuedConnection);
    });
    _column->addWidget(toggle, 0, Qt::AlignLeft);
    if (!_expanded)
        return;
    auto *archived = new QWidget(this);
    auto *archivedColumn = new QVBoxLayout(archived);
    archivedColumn->setContentsMargins(0, 0, 0, 0);
    archivedColumn->setSpacing(0);
    for (const ContactRequest &request : archivedRequests)
        archivedColumn->addWidget(requestTile(request));
    for (const Invitation &invitation : archivedInvitations)
        archivedColumn->addWidget(invitationTile(invitation));
    // One effect on the container dims all archived tiles together; the container takes ownership
    // of it.
    auto *dim = new QGraphicsOpacityEffect(archived);
    dim->setOpacity(0.8);
    archived->setGraphicsEffect(dim);
    _column->addWidget(archived);
}

// Builds a row with a cancel button and wraps it in an Archivable. The callbacks hold a copy of
// the request, since the one passed in belongs to a list that is local to the caller or to the
// state.
QWidget *SentList::requestTile(const ContactRequest &request) {
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    PersonRow::Spec spec;
    spec.user = request.to;
    spec.line = request.lastSentAt ? sentWhen(locale(), *request.lastSentAt, _state.clock().now())
                                   : trIn(this, QStringLiteral("status_pending"));
    auto *person = new PersonRow(spec, content);
    // The row has no actions of its own here, so mouse events pass through it to the widgets
    // underneath.
    person->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(person, 1);
    auto *cancel = new KitButton(trIn(this, QStringLiteral("cancel")), KitButton::Style::text, content);
    cancel->setObjectName(QStringLiteral("sent-cancel-%1").arg(request.id));
    connect(cancel, &QAbstractButton::clicked, this, [this, request] {
        AppState &state = _state;
        const Operation run = [&state, request] { return state.cancelRequest(request); };
        // The lambda captures nothing and takes all it needs as parameters: a coroutine copies its
        // parameters into its frame, whereas captures would die with the lambda object when the
        // click handler returns. No reload follows, as requests redraw on AppState::changed.
        auto act = [](QWidget *context, Operation operation) -> QCoro::Task<> { co_await runAction(context, operation); };
        runDetached(act(this, run), lcState(), "cancel request: ");
    });
    row->addWidget(cancel);
    auto *tile = new Archivable(content, request.archived, [this, request] {
        AppState &state = _state;
        // The same gesture works both ways: an archived request is sent back, a current one is
        // archived.
        const Operation run = [&state, request] { return state.archiveRequest(request, !request.archived); };
        auto act = [](QWidget *context, Operation operation) -> QCoro::Task<> { co_await runAction(context, operation); };
        runDetached(act(this, run), lcState(), "archive request: ");
    });
    tile->setObjectName(QStringLiteral("req-%1-%2").arg(request.id).arg(archivedText(request.archived)));
    tile->setAccessibleName(person->accessibleName());
    return tile;
}

QWidget *SentList::invitationTile(const Invitation &invitation) {
    const Theme &theme = Theme::current();
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(16, 8, 8, 8);
    row->setSpacing(12);
    auto *icon = new QLabel(content);
    icon->setPixmap(toolkit::icon(invitationIcon(invitation.status), theme.color(ColorRole::onSurfaceVariant), 24)
                        .pixmap(24, 24));
    toolkit::hideFromAccessibility(icon);
    row->addWidget(icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new ElidedLabel(invitation.email, content);
    title->setFont(theme.font(TextStyle::bodyLarge));
    texts->addWidget(title);
    // The status becomes part of a translation key, so a status of pending looks up
    // status_pending. A new status needs its own text.
    const QString line = trIn(this, QStringLiteral("status_") + invitation.status) + QStringLiteral(" · ") +
                         sentWhen(locale(), invitation.createdAt, _state.clock().now());
    auto *status = new ElidedLabel(line, content);
    status->setFont(theme.font(TextStyle::bodySmall));
    status->setColor(theme.color(ColorRole::onSurfaceVariant));
    texts->addWidget(status);
    row->addLayout(texts, 1);
    const InvitationButtons buttons = invitationButtons(invitation, _state.me() && _state.me()->invitesClosed());
    const qint64 id = invitation.id;
    if (buttons.resend) {
        auto *resend = new QToolButton(content);
        resend->setObjectName(QStringLiteral("inv-resend-%1").arg(id));
        resend->setAutoRaise(true);
        resend->setIcon(toolkit::icon(QStringLiteral("forward_to_inbox"), theme.color(ColorRole::primary)));
        resend->setIconSize(QSize(24, 24));
        resend->setToolTip(trIn(this, QStringLiteral("resend")));
        resend->setAccessibleName(resend->toolTip());
        // Written with this-> because the local button named resend hides the method; the same
        // goes for revoke below.
        connect(resend, &QToolButton::clicked, this, [this, id] { runDetached(this->resend(id), lcState(), "resend invitation: "); });
        row->addWidget(resend);
    }
    if (buttons.revoke) {
        auto *revoke = new KitButton(trIn(this, QStringLiteral("revoke")), KitButton::Style::text, content);
        revoke->setObjectName(QStringLiteral("inv-revoke-%1").arg(id));
        connect(revoke, &QAbstractButton::clicked, this, [this, id] { runDetached(this->revoke(id), lcState(), "revoke invitation: "); });
        row->addWidget(revoke);
    }
    // Takes the whole invitation, not just the id, since archiveInvitation() flips its archived
    // flag.
    auto *tile = new Archivable(content, invitation.archived, [this, invitation] {
        runDetached(archiveInvitation(invitation), lcState(), "archive invitation: ");
    });
    tile->setObjectName(QStringLiteral("inv-%1-%2").arg(id).arg(archivedText(invitation.archived)));
    tile->setAccessibleName(invitation.email + QStringLiteral(", ") + line);
    return tile;
}

QCoro::Task<> SentList::resend(qint64 invitationId) {
    QPointer<SentList> guard(this);
    AppState &state = _state;
    const std::function<QCoro::Task<AppState::InvitationResent>()> run = [&state, invitationId] {
        return state.resendInvitation(invitationId);
    };
    const std::optional<AppState::InvitationResent> result = co_await runAction(this, run);
    if (!result || !guard)
        co_return;
    // Started detached so that the list refreshes while the result is being shown, instead of
    // waiting for the user to close a dialog.
    runDetached(reload(), lcState(), "invitations: ");
    co_await showInvitationResult(this, result->invitation, result->emailSent, true);
}

QCoro::Task<> SentList::revoke(qint64 invitationId) {
    QPointer<SentList> guard(this);
    AppState &state = _state;
    const Operation run = [&state, invitationId] { return state.revokeInvitation(invitationId); };
    co_await runAction(this, run);
    // Reloads whether or not the call succeeded, so the list shows what the server holds now.
    if (guard)
        co_await reload();
}

// Takes the invitation by value, so the copy lives in the coroutine's frame even if the tile is
// deleted during the wait. The list is reloaded only after success.
QCoro::Task<> SentList::archiveInvitation(Invitation invitation) {
    QPointer<SentList> guard(this);
    AppState &state = _state;
    const Operation run = [&state, id = invitation.id, archived = !invitation.archived] {
        return state.archiveInvitation(id, archived);
    };
    const bool done = co_await runAction(this, run);
    if (done && guard)
        co_await reload();
}
