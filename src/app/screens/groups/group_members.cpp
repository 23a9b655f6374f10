/*
 * Builds the card with a group's members and carries out what is chosen on it. The header starts
 * addGroupMembers(); a member's menu passes the chosen value to actOnMember(). Both are coroutines
 * that work on their own copy of the host, ask the user where needed, check that the page still
 * exists and only then call the state. The card is not updated from here: it is a fixed drawing of
 * the conversation it was given, and its owner builds a new one.
 */
#include "screens/groups/group_members.h"

#include "api/detached.h"
#include "l10n/l10n.h"
#include "screens/contacts/person_row.h"
#include "screens/groups/group_dialogs.h"
#include "screens/groups/group_rules.h"
#include "state/app_state.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"
#include "widgets/buttons.h"
#include "widgets/common.h"
#include "widgets/settings_card.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QToolButton>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

Q_LOGGING_CATEGORY(lcGroupMembers, "velmora.screens.groups.members")

namespace {

using Operation = std::function<QCoro::Task<>()>;

// The language is that of the page, so the page's locale must be set before the card is built.
QString tr(const QWidget *page, const QString &key, const l10n::Params &params = {}) {
    return l10n::tr(page->locale(), key, params);
}

// A compact chip naming a role.
QLabel *roleChip(const QString &text) {
    const Theme &theme = Theme::current();
    auto *chip = new QLabel(text);
    chip->setTextFormat(Qt::PlainText);
    chip->setObjectName(QStringLiteral("role-chip"));
    chip->setFont(theme.font(TextStyle::labelSmall));
    chip->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid %3; border-radius: 8px;"
                                       " padding: 2px 8px; }")
                            .arg(theme.color(ColorRole::onSecondaryContainer).name(),
                                 theme.color(ColorRole::secondaryContainer).name(),
                                 theme.color(ColorRole::outlineVariant).name()));
    return chip;
}

QWidget *membersHeader(const GroupMembersHost &host, const Conversation &conversation, qsizetype count) {
    auto *header = new QWidget;
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(16, 12, 8, 4);
    // For 12 active members the translated word is followed by " (12)".
    QLabel *title = plainTextLabel(tr(host.page, QStringLiteral("members")) + QStringLiteral(" (") + QString::number(count) +
                                       QLatin1Char(')'),
                                   TextStyle::titleMedium, ColorRole::onSurface);
    title->setObjectName(QStringLiteral("group-members-title"));
    title->setAccessibleName(title->text());
    row->addWidget(title, 1);
    if (isManagerRole(host.myRole)) {
        auto *add = new KitButton(tr(host.page, QStringLiteral("add_members")), KitButton::Style::text);
        add->setObjectName(QStringLiteral("group-add-members"));
        add->setLeadingIcon(QStringLiteral("person_add"));
        // The host is captured by value because the reference ends with this function, while the
        // click comes later. The button is the context, so the connection goes when the card is
        // replaced.
        QObject::connect(add, &QAbstractButton::clicked, add, [host, id = conversation.id] {
            runDetached(addGroupMembers(host, id), lcGroupMembers(), "add members: ");
        });
        row->addWidget(add);
    }
    return header;
}

QToolButton *menuButton(const GroupMembersHost &host, const Conversation &conversation, const Member &member) {
    const Theme &theme = Theme::current();
    auto *button = new QToolButton;
    // The user id keeps the names apart and lets the page give the focus back to the same member's
    // button after a redraw.
    button->setObjectName(QStringLiteral("group-member-menu-%1").arg(member.userId));
    button->setIcon(toolkit::icon(QStringLiteral("more_vert"), theme.color(ColorRole::onSurfaceVariant), 24));
    button->setIconSize({24, 24});
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    const QString label = tr(host.page, QStringLiteral("more_options")) + QStringLiteral(": ") + member.displayName;
    button->setToolTip(label);
    button->setAccessibleName(label);
    // Holds a copy of the member as drawn, so the menu and the later questions use the role and
    // name the user saw on the row.
    QObject::connect(button, &QToolButton::clicked, button, [host, id = conversation.id, member, anchor = QPointer(button)] {
        if (!anchor)
            return;
        // What the menu offers depends on both roles, the user's own and the member's.
        const QList<MemberMenuEntry> entries = memberMenuEntries(host.myRole, member.role);
        QList<QWidget *> rows;
        for (const MemberMenuEntry &entry : entries) {
            QWidget *row = iconMenuItem(host.page, entry.value, entry.icon, tr(host.page, entry.label), entry.danger);
            row->setObjectName(QStringLiteral("member-menu-") + entry.value);
            rows.append(row);
        }
        // The menu opens at the button's lower right corner in page coordinates: a 40 by 40 button
        // at (300, 200) gives (340, 240). mapTo() needs the page to be an ancestor of the button.
        const QPoint at = anchor->mapTo(host.page, QPoint(anchor->width(), anchor->height()));
        QPointer<QWidget> page(host.page);
        // The lambda has no captures and gets its values as parameters, which the coroutine keeps
        // in its frame; captures would be lost with the lambda object while the menu is still
        // open.
        runDetached([](GroupMembersHost host, qint64 id, Member member, QPoint at, QList<QWidget *> rows,
                       QPointer<QWidget> page) -> QCoro::Task<> {
            const std::optional<QVariant> chosen = co_await showMenu(host.page, at, rows);
            // A dismissed menu gives no value. The page is checked as well, because actOnMember()
            // uses the host's plain pointers at once.
            if (chosen && page)
                co_await actOnMember(host, id, member, chosen->toString());
        }(host, id, member, at, rows, page), lcGroupMembers(), "member menu: ");
    });
    return button;
}

// The row is drawn from the group's own record of the member, so it works for people who are not
// contacts. Only the online state is taken from the contacts, and for others it keeps the default.
QWidget *memberRow(const GroupMembersHost &host, const Conversation &conversation, const Member &member) {
    const AppState &state = *host.state;
    const bool mine = member.userId == host.myId;
    const auto contact = state.contacts().find(member.userId);
    PersonRow::Spec spec;
    spec.user.id = member.userId;
    spec.user.username = member.username;
    spec.user.displayName = member.displayName;
    spec.user.avatarVersion = member.avatarVersion;
    spec.user.badge = member.badge;
    if (!mine && contact != state.contacts().end())
        spec.user.online = contact->second.online;
    spec.onlineMark = !mine;
    // The user's own row is marked " (you)" in the page's language; it also has no online mark and
    // no menu.
    if (mine)
        spec.nameSuffix = QStringLiteral(" (") + tr(host.page, QStringLiteral("you")) + QLatin1Char(')');
    spec.line = QStringLiteral("@") + member.username;
    // Takes just the callback and the id, both by value, since the host and the member are
    // references here.
    spec.onTap = [open = host.openProfile, id = member.userId] { open(id); };
    auto *row = new PersonRow(spec);
    row->setObjectName(QStringLiteral("group-member-%1").arg(member.userId));
    // Not every role has a chip; an empty key leaves the row without one.
    if (const QString chip = roleChipKey(member.role); !chip.isEmpty())
        row->addTrailing(roleChip(tr(host.page, chip)));
    if (!mine) {
        auto *holder = new QWidget;
        auto *around = new QHBoxLayout(holder);
        around->setContentsMargins(8, 8, 0, 8);
        around->addWidget(menuButton(host, conversation, member));
        row->addTrailing(holder);
    }
    return row;
}

}  // namespace

QWidget *groupMembersCard(const GroupMembersHost &host, const Conversation &conversation) {
    // The count in the header and the rows come from this one list, so they agree: three active
    // members give "(3)" and four rows with the header.
    const QList<Member> active = conversation.activeMembers();
    QList<QWidget *> rows{membersHeader(host, conversation, active.size())};
    for (const Member &member : active)
        rows.append(memberRow(host, conversation, member));
    SettingsCard::Options options;
    options.dividerIndent = 72;
    auto *card = new SettingsCard(rows, options);
    card->setObjectName(QStringLiteral("group-members"));
    return card;
}

// The host is taken by value so that it lives in the coroutine's frame; the button that passed it
// may be deleted during the wait.
QCoro::Task<> addGroupMembers(GroupMembersHost host, qint64 conversationId) {
    QPointer<QWidget> page(host.page);
    AppState &state = *host.state;
    const auto found = state.conversations().find(conversationId);
    if (found == state.conversations().end())
        co_return;
    const QList<UserInfo> contacts = state.sortedContacts();
    // Worked out before the dialog opens, because `found` must not be used after the wait, when
    // the conversations may have changed.
    const QList<UserInfo> candidates = addCandidates(contacts, found->second);
    // The last argument lets an empty list be explained: either the user has no contacts, or there
    // are some but none can be added.
    const std::optional<QList<qint64>> chosen = co_await askNewMembers(host.page, candidates, !contacts.isEmpty());
    // Confirming with nobody ticked ends here like a cancel, without a request.
    if (!chosen || chosen->isEmpty() || !page)
        co_return;
    const Operation add = [&state, conversationId, ids = *chosen] { return state.addMembers(conversationId, ids); };
    co_await runAction(host.page, add);
}

// `choice` is the value of the menu entry; one that matches no branch does nothing. Removing a
// member and passing on the ownership ask first, a change of role runs at once.
QCoro::Task<> actOnMember(GroupMembersHost host, qint64 conversationId, Member member, QString choice) {
    QPointer<QWidget> page(host.page);
    AppState &state = *host.state;
    const qint64 userId = member.userId;
    const l10n::Params named{{QStringLiteral("name"), member.displayName}};
    if (choice == u"report") {
        // Reporting is left to the host's callback and is not awaited here.
        host.report(userId, member.displayName);
    } else if (choice == u"remove") {
        const bool confirmed = co_await confirmDialog(host.page, tr(host.page, QStringLiteral("remove_member_confirm"), named),
                                                      tr(host.page, QStringLiteral("remove_from_group")), true);
        // Checked after the question, since runAction() below is given the plain page pointer.
        if (!confirmed || !page)
            co_return;
        const Operation remove = [&state, conversationId, userId] { return state.removeMember(conversationId, userId); };
        co_await runAction(host.page, remove);
    } else if (choice == u"owner") {
        // The question names the member, using the name as it was drawn.
        const bool confirmed = co_await confirmDialog(host.page, tr(host.page, QStringLiteral("transfer_owner_confirm"), named));
        if (!confirmed || !page)
            co_return;
        const Operation transfer = [&state, conversationId, userId] { return state.transferOwnership(conversationId, userId); };
        co_await runAction(host.page, transfer);
    } else if (choice == u"admin" || choice == u"member") {
        // Here the menu value is itself the new role: "admin" promotes, "member" takes the role
        // back.
        const Operation change = [&state, conversationId, userId, choice] {
            return state.setMemberRole(conversationId, userId, choice);
        };
        co_await runAction(host.page, change);
    }
}
