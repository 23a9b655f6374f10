/*
 * Keeps a column of person rows in step with the blocked ids held by AppState. Each change signal
 * goes through stateChanged, which starts a detached load if the id set differs from the last one
 * seen, then redraws at once from the records already held. When the load succeeds it replaces
 * those records and redraws again. The redraw compares a text signature first, so unrelated state
 * changes leave the rows alone.
 */
#include "screens/contacts/blocked_section.h"

#include "api/detached.h"
#include "screens/contacts/person_row.h"
#include "screens/home/chat_privacy_actions.h"
#include "screens/home/chat_text.h"
#include "screens/profile/profile_page.h"
#include "state/app_state.h"
#include "state/app_state_logging.h"
#include "toolkit/theme.h"
#include "widgets/buttons.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

BlockedSection::BlockedSection(AppState &state, toolkit::Router *router, QWidget *parent)
    : QWidget(parent), _state(state), _router(router) {
    setObjectName(QStringLiteral("blocked-section"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    connect(&state, &AppState::changed, this, &BlockedSection::stateChanged);
    stateChanged();
}

void BlockedSection::stateChanged() {
    const std::set<qint64> &blocked = _state.blocked();
    if (blocked != _knownIds) {
        // Stored before the load starts, so further change signals with the same ids do not start
        // a second load while the first is waiting.
        _knownIds = blocked;
        runDetached(load(), lcState(), "blocked users: ");
    }
    // Runs without waiting for the load: a user who was just unblocked fails the isBlocked filter
    // and disappears immediately.
    rebuild();
}

QCoro::Task<> BlockedSection::load() {
    QPointer<BlockedSection> guard(this);
    QList<UserInfo> users;
    try {
        users = co_await _state.listBlocked();
    } catch (...) {
        // Nothing to tell: the section keeps what it showed.
        co_return;
    }
    // The section may have been destroyed during the wait, so no member may be touched before this
    // check.
    if (!guard)
        co_return;
    _users = users;
    rebuild();
}

void BlockedSection::rebuild() {
    QList<UserInfo> shown;
    // The locale is part of the signature because the title and button texts depend on it. User 7
    // named Ann with username ann and no badge adds "|7:Ann:ann:".
    QString signature = locale().name();
    for (const UserInfo &user : _users)
        if (_state.isBlocked(user.id)) {
            shown.append(user);
            signature += QStringLiteral("|%1:%2:%3:%4").arg(user.id).arg(user.displayName, user.username, user.badge);
        }
    if (signature == _shown && !_shown.isEmpty())
        return;
    _shown = signature;
    // A layout item does not own its widget, so both are deleted; takeAt returns null once the
    // column is empty, which ends the loop.
    while (QLayoutItem *item = _column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    setVisible(!shown.isEmpty());
    if (shown.isEmpty())
        return;
    auto *divider = new QWidget(this);
    divider->setFixedHeight(24);
    _column->addWidget(divider);
    _column->addWidget(contactsSectionTitle(trIn(this, QStringLiteral("blocked_section")), true));
    for (const UserInfo &user : shown) {
        PersonRow::Spec spec;
        spec.user = user;
        spec.line = QLatin1Char('@') + user.username;
        spec.onAvatarTap = [this, id = user.id] {
            runDetached(showUserProfile(this, _state, _router, id), lcState(), "profile: ");
        };
        auto *row = new PersonRow(spec, this);
        row->setObjectName(QStringLiteral("blocked-%1").arg(user.id));
        auto *unblock = new KitButton(trIn(this, QStringLiteral("unblock")), KitButton::Style::text, row);
        unblock->setObjectName(QStringLiteral("unblock-%1").arg(user.id));
        unblock->setLeadingIcon(QStringLiteral("lock_open"), 18);
        connect(unblock, &QAbstractButton::clicked, this, [this, id = user.id, name = user.displayName] {
            runDetached(toggleBlock(this, _state, id, name), lcState(), "unblock: ");
        });
        row->addTrailing(unblock);
        _column->addWidget(row);
    }
}
