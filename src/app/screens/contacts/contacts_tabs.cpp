/*
 * Builds the rows of the contacts tab and the requests tab. A call to present() filters the lists
 * held by the app state, then joins what the rows depend on into one signature string. If
 * changed() finds the same signature as last time, present() returns and the old widgets stay.
 * Otherwise the rows are already cleared and present() fills them again from the top. Taps and
 * buttons start detached coroutines that act on the app state or the router, while selection goes
 * back to the screen through the callbacks in TabInput.
 */
#include "screens/contacts/contacts_tabs.h"

#include "screens/profile/profile_page.h"

#include "api/detached.h"
#include "screens/contacts/blocked_section.h"
#include "screens/contacts/contact_sheet.h"
#include "screens/contacts/contacts_rules.h"
#include "screens/contacts/person_row.h"
#include "screens/contacts/request_tile.h"
#include "screens/home/chat_text.h"
#include "seasonal/winter_empty.h"
#include "state/app_state.h"
#include "state/app_state_logging.h"
#include "toolkit/router.h"
#include "widgets/buttons.h"
#include "widgets/common.h"
#include "widgets/formatters.h"
#include "widgets/text_label.h"
#include "toolkit/accessibility.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QVBoxLayout>

namespace {

using Operation = std::function<QCoro::Task<>()>;

// Runs a request's action through the action runner, detached from the button that started it.
void act(QWidget *context, Operation operation, const char *what, QString success = {}) {
    // The lambda captures nothing and takes its data as parameters, because a coroutine copies
    // parameters into its own frame. Captures would live in the lambda object, which is gone once
    // act() returns while the action may still be suspended.
    auto run = [](QWidget *context, Operation operation, QString success) -> QCoro::Task<> {
        co_await runAction(context, std::move(operation), std::move(success));
    };
    runDetached(run(context, std::move(operation), std::move(success)), lcState(), what);
}

// Gives the selection as signature text: "-" when not selecting, an empty text when selecting with
// nothing chosen, so entering the mode counts as a change. The set is ordered, so choosing 7 and
// then 3 gives "3,7", the same as the other way round.
QString setText(const std::optional<std::set<qint64>> &chosen) {
    if (!chosen)
        return QStringLiteral("-");
    QStringList ids;
    for (qint64 id : *chosen)
        ids << QString::number(id);
    return ids.join(QLatin1Char(','));
}

// Joins the user fields whose change has to rebuild the rows. The online state has three values:
// -1 for unknown, 0 for offline and 1 for online. A missing last seen time counts as 0.
QString userSignature(const UserInfo &user) {
    return QStringLiteral("%1:%2:%3:%4:%5:%6:%7")
        .arg(user.id)
        .arg(user.displayName, user.username, user.status, user.badge)
        .arg(user.online ? int(*user.online) : -1)
        .arg(user.lastSeenAt ? user.lastSeenAt->toSecsSinceEpoch() : 0);
}

}  // namespace

// The page or the router may be destroyed while the action is awaited, so both are held by guarded
// pointers and checked again before navigating. The app state is held by plain reference and must
// outlive the call. When the action yields no id, the user stays on the current page; an id of 42
// leads to "/c/42".
QCoro::Task<> openChatWith(QWidget *context, AppState &state, toolkit::Router *router, qint64 userId) {
    QPointer<QWidget> guard(context);
    QPointer<toolkit::Router> routerGuard(router);
    const std::function<QCoro::Task<qint64>()> open = [&state, userId] { return state.openDirect(userId); };
    const std::optional<qint64> id = co_await runAction(context, open);
    if (id && guard && routerGuard)
        routerGuard->go(QStringLiteral("/c/%1").arg(*id));
}

// The closure keeps the list itself and the id, and reads the router at the tap rather than when
// the row is built. It must not outlive the list.
std::function<void()> TabList::profileOpener(qint64 userId) {
    return [this, userId] { runDetached(showUserProfile(this, _state, _router, userId), lcState(), "profile: "); };
}

TabList::TabList(AppState &state, toolkit::Router *router, QWidget *parent)
    : QScrollArea(parent), _state(state), _router(router) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *rows = new QWidget(content);
    _rows = new QVBoxLayout(rows);
    _rows->setContentsMargins(0, 0, 0, 0);
    _rows->setSpacing(0);
    column->addWidget(rows);
    // The bottom part lies outside the rows' layout, so clearRows() leaves it alone and what it
    // holds survives a rebuild of the rows.
    _bottom = new QWidget(content);
    column->addWidget(_bottom);
    // The stretch takes the spare height, which keeps a short list at the top of the viewport.
    column->addStretch(1);
    setWidget(new PageBody(content, 720));
}

// Reaches the content column through the parent of the bottom part. The cast relies on the
// constructor giving that parent a QVBoxLayout. The other three margins are 0 from the start, so
// setting the four together loses nothing.
void TabList::setBottomInset(int inset) {
    auto *column = static_cast<QVBoxLayout *>(_bottom->parentWidget()->layout());
    column->setContentsMargins(0, 0, 0, inset);
}

// On true the old rows are already deleted, so the caller has to fill the list again before it
// returns. The stored signature starts empty while those of both tabs contain "|", so the first
// present() builds the rows.
bool TabList::changed(const QString &signature) {
    if (signature == _signature)
        return false;
    _signature = signature;
    clearRows();
    return true;
}

// Taking an item out of a layout does not delete its widget, so the widget and the item are
// deleted separately. This happens at once and not on a later event loop turn: a pointer to a row
// is invalid afterwards.
void TabList::clearRows() {
    while (QLayoutItem *item = _rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

// Updates the blocked section first, since it is not one of the rows and must follow the input
// even when the signature is unchanged. The rows come after the signature check.
void ContactsTabList::present(const TabInput &input) {
    QList<UserInfo> matching;
    for (const UserInfo &user : _state.sortedContacts())
        if (userMatches(user, input.search))
            matching.append(user);
    const bool anyBlocked = !_state.blocked().empty();
    const bool selecting = input.chosen.has_value();
    // A search or selection mode hides the blocked users, as neither applies to them here.
    const bool blockedShown = anyBlocked && input.search.isEmpty() && !selecting;
    if (blockedShown && !_blocked) {
        _blocked = new BlockedSection(_state, _router, _bottom);
        // The layout is made once and stays when the section is deleted, because a widget accepts
        // no second layout while it has one.
        if (!_bottom->layout()) {
            auto *column = new QVBoxLayout(_bottom);
            column->setContentsMargins(0, 0, 0, 0);
        }
        _bottom->layout()->addWidget(_blocked);
    } else if (!blockedShown && _blocked) {
        // Deleting the section also takes it out of the layout and clears the guarded pointer, so
        // a later call can create it anew.
        delete _blocked;
    }
    const QDateTime now = _state.clock().now();
    // Time counts in whole minutes, so the presence lines are built again at most once a minute if
    // nothing else changes: seconds 120 and 179 both give 2, second 180 gives 3. The two flags are
    // included because they decide which empty view appears.
    QString signature = QStringLiteral("%1|%2|%3|%4|%5|%6")
                            .arg(locale().name(), input.search, setText(input.chosen))
                            .arg(anyBlocked)
                            .arg(_state.contacts().empty())
                            .arg(now.toSecsSinceEpoch() / 60);
    // Users are added in display order, so a new order alone also rebuilds the rows.
    for (const UserInfo &user : matching)
        signature += QLatin1Char('|') + userSignature(user);
    if (!changed(signature))
        return;
    if (!input.search.isEmpty() && matching.isEmpty()) {
        QLabel *note = listNote(trIn(this, QStringLiteral("no_results")));
        note->setObjectName(QStringLiteral("contacts-no-results"));
        _rows->addWidget(note);
        return;
    }
    // The large empty view is for an account with neither contacts nor blocked users. With blocked
    // users but no contacts, the short note below is used instead, above the blocked section.
    if (_state.contacts().empty() && !anyBlocked) {
        auto *empty = new seasonal::WinterEmpty(trIn(this, QStringLiteral("contacts_empty_help")),
                                                trIn(this, QStringLiteral("contacts_empty_title")),
                                                QStringLiteral("person_add_alt"));
        empty->setObjectName(QStringLiteral("contacts-empty"));
        _rows->addWidget(empty);
        return;
    }
    if (matching.isEmpty())
        _rows->addWidget(listNote(trIn(this, QStringLiteral("no_contacts"))));
    for (const UserInfo &user : matching) {
        const qint64 id = user.id;
        PersonRow::Spec spec;
        spec.user = user;
        spec.line = presenceLine(locale(), user, now);
        spec.onlineMark = true;
        // While selecting, a tap toggles the row, and the hold and the avatar tap stay unset. The
        // toggle callback is copied into the closure because the input is a reference that need
        // not outlive this call.
        if (selecting) {
            const bool chosen = input.chosen->contains(id);
            spec.selected = chosen;
            spec.highlighted = chosen;
            spec.onTap = [toggle = input.toggle, id] { toggle(id); };
        } else {
            spec.onTap = [this, id] { runDetached(openChatWith(this, _state, _router, id), lcState(), "open chat: "); };
            // The user is captured by value, so the sheet gets the data the row was built with,
            // even if the contact list has changed since.
            spec.onHold = [this, user] { runDetached(showContactSheet(this, _state, _router, user), lcState(), "contact sheet: "); };
            spec.onAvatarTap = profileOpener(id);
        }
        auto *row = new PersonRow(spec);
        row->setObjectName(QStringLiteral("contact-%1").arg(id));
        _rows->addWidget(row);
    }
}

// Keeps the full lists beside the filtered ones: the full lists tell whether there are no requests
// at all, the filtered ones whether the search found none. Incoming requests come first, outgoing
// ones last.
void RequestsTabList::present(const TabInput &input) {
    const QList<ContactRequest> &incoming = _state.incoming();
    const QList<ContactRequest> &outgoing = _state.outgoing();
    QList<ContactRequest> in;
    QList<ContactRequest> out;
    for (const ContactRequest &request : incoming)
        if (userMatches(request.from, input.search))
            in.append(request);
    for (const ContactRequest &request : outgoing)
        if (userMatches(request.to, input.search))
            out.append(request);
    const bool selecting = input.chosen.has_value();
    const QDateTime now = _state.clock().now();
    // The day is enough here, since the time of sending is the one text that depends on now.
    QString signature = QStringLiteral("%1|%2|%3|%4|%5")
                            .arg(locale().name(), input.search, setText(input.chosen))
                            .arg(incoming.isEmpty() && outgoing.isEmpty())
                            .arg(now.date().toJulianDay());
    // The prefixes "i" and "o" keep the two directions apart, so request 5 gives "|i5:" or "|o5:".
    // Outgoing requests also add the time of the last sending, so a resend that changes it
    // refreshes the tile.
    for (const ContactRequest &request : in)
        signature += QStringLiteral("|i%1:").arg(request.id) + userSignature(request.from);
    for (const ContactRequest &request : out)
        signature += QStringLiteral("|o%1:%2:").arg(request.id).arg(request.lastSentAt ? request.lastSentAt->toSecsSinceEpoch() : 0) +
                     userSignature(request.to);
    if (!changed(signature))
        return;
    if (incoming.isEmpty() && outgoing.isEmpty()) {
        QLabel *note = listNote(trIn(this, QStringLiteral("no_requests")));
        note->setObjectName(QStringLiteral("requests-none"));
        _rows->addWidget(note);
        return;
    }
    if (in.isEmpty() && out.isEmpty()) {
        _rows->addWidget(listNote(trIn(this, QStringLiteral("no_results"))));
        return;
    }
    if (!in.isEmpty())
        _rows->addWidget(contactsSectionTitle(trIn(this, QStringLiteral("incoming_requests"))));
    for (const ContactRequest &request : in) {
        RequestTile::Spec spec;
        spec.user = request.from;
        spec.line = QLatin1Char('@') + request.from.username;
        spec.onAvatarTap = profileOpener(request.from.id);
        const qint64 id = request.id;
        if (selecting) {
            spec.selected = input.chosen->contains(id);
            spec.onTap = [toggle = input.toggle, id] { toggle(id); };
        } else {
            // Outside selection mode a hold starts it with this request chosen. The accept and
            // decline buttons exist in this mode alone; while selecting, the tile's tap toggles
            // instead.
            spec.onHold = [select = input.select, id] { select(id); };
            auto *decline = new KitButton(trIn(this, QStringLiteral("decline")), KitButton::Style::outlined);
            decline->setObjectName(QStringLiteral("request-decline-%1").arg(id));
            // The request is captured by value, because the state's list may have changed by the
            // time of the click.
            connect(decline, &QAbstractButton::clicked, this, [this, request] {
                const Operation run = [this, request] { return _state.declineRequest(request); };
                act(this, run, "decline: ");
            });
            auto *accept = new KitButton(trIn(this, QStringLiteral("accept")), KitButton::Style::filled);
            accept->setObjectName(QStringLiteral("request-accept-%1").arg(id));
            connect(accept, &QAbstractButton::clicked, this, [this, request] {
                const Operation run = [this, request] { return _state.acceptRequest(request); };
                act(this, run, "accept: ");
            });
            spec.buttons = {decline, accept};
        }
        auto *tile = new RequestTile(spec);
        tile->setObjectName(QStringLiteral("request-%1").arg(id));
        tile->row()->setObjectName(QStringLiteral("request-%1-row").arg(id));
        _rows->addWidget(tile);
    }
    if (out.isEmpty())
        return;
    // The outgoing requests share one container, so they can be dimmed and disabled together and
    // clearRows() removes them as a single row.
    auto *outgoingPart = new QWidget;
    auto *column = new QVBoxLayout(outgoingPart);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(contactsSectionTitle(trIn(this, QStringLiteral("outgoing_requests"))));
    for (const ContactRequest &request : out) {
        RequestTile::Spec spec;
        spec.user = request.to;
        spec.line = QLatin1Char('@') + request.to.username;
        spec.onAvatarTap = profileOpener(request.to.id);
        // The sending time follows the username after a dot, and is left out when it is not known.
        if (request.lastSentAt)
            spec.line += QStringLiteral(" · ") + sentWhen(locale(), *request.lastSentAt, now);
        auto *cancel = new KitButton(trIn(this, QStringLiteral("cancel")), KitButton::Style::text);
        connect(cancel, &QAbstractButton::clicked, this, [this, request] {
            const Operation run = [this, request] { return _state.cancelRequest(request); };
            act(this, run, "cancel request: ");
        });
        auto *resend = new KitButton(trIn(this, QStringLiteral("resend")), KitButton::Style::outlined);
        resend->setLeadingIcon(QStringLiteral("notifications_active"), 18);
        connect(resend, &QAbstractButton::clicked, this, [this, request] {
            const Operation run = [this, request] { return _state.resendRequest(request); };
            act(this, run, "resend request: ", trIn(this, QStringLiteral("request_resent")));
        });
        spec.buttons = {cancel, resend};
        column->addWidget(new RequestTile(spec));
    }
    // Outgoing requests cannot be chosen: their tiles get no toggle. The container stays visible
    // at 40% opacity, and disabling it also disables its buttons. The widget takes ownership of
    // the effect.
    if (selecting) {
        auto *dim = new QGraphicsOpacityEffect(outgoingPart);
        dim->setOpacity(0.4);
        outgoingPart->setGraphicsEffect(dim);
        outgoingPart->setEnabled(false);
    }
    _rows->addWidget(outgoingPart);
}
