/*
 * Draws the page of one group from a snapshot of the application state and runs the actions
 * started on it. A state change leads to refresh(), which takes a new snapshot and has render()
 * rebuild the body only if it differs from the last one. Taps go through act(), which starts a
 * coroutine that asks the user where needed and then calls the state; the coroutines do not touch
 * the drawn widgets. The page can be deleted while a coroutine waits, so those that need it
 * afterwards watch it through a QPointer.
 */
#include "screens/groups/group_info_screen.h"

#include "api/detached.h"
#include "l10n/l10n.h"
#include "screens/chat/painted/system_text.h"
#include "screens/groups/group_dialogs.h"
#include "screens/groups/group_photo_button.h"
#include "screens/groups/group_rules.h"
#include "screens/home/chat_privacy_actions.h"
#include "screens/media/chat_media_screen.h"
#include "screens/profile/profile_links.h"
#include "screens/profile/profile_page.h"
#include "screens/report/report_page.h"
#include "state/app_state.h"
#include "state/chat_media.h"
#include "toolkit/router.h"
#include "toolkit/theme.h"
#include "widgets/avatar.h"
#include "widgets/buttons.h"
#include "widgets/common.h"
#include "widgets/settings_card.h"
#include "widgets/settings_row.h"
#include "widgets/text_label.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

Q_LOGGING_CATEGORY(lcGroupInfo, "velmora.screens.groups.info")

namespace {

using Operation = std::function<QCoro::Task<>()>;

// Navigation from a click handler is queued: the page goes with it.
void navigateLater(toolkit::Router *router, QString path) {
    // The path and a guarded router pointer are copied into the call, because the caller may be
    // gone by the time the event loop runs it.
    QMetaObject::invokeMethod(router, [router = QPointer<toolkit::Router>(router), path] {
        if (router)
            router->go(path);
    }, Qt::QueuedConnection);
}

// The key becomes the object name by which render() finds the focused row again, so it must be
// unique on the page and the same in each drawing.
SettingsRow *settingsRow(const QString &key, SettingsRow::Options options) {
    auto *row = new SettingsRow(std::move(options));
    row->setObjectName(key);
    return row;
}

}  // namespace

GroupInfoScreen::GroupInfoScreen(AppState &state, toolkit::Router *router, qint64 conversationId,
                                 GroupPhotoPicker pickPhoto, QWidget *parent)
    : AccountPage(l10n::trLang(state.locale(), QStringLiteral("group_info")),
                  [router] {
                      // Queued because leaving can delete the page whose bar button is still
                      // handling the click. When there is nothing to pop, for instance after
                      // opening the page directly, it goes to the start page instead.
                      QMetaObject::invokeMethod(router, [router = QPointer<toolkit::Router>(router)] {
                          if (router && !router->pop())
                              router->go(QStringLiteral("/"));
                      }, Qt::QueuedConnection);
                  },
                  parent),
      _state(state), _router(router), _conversationId(conversationId), _pickPhoto(std::move(pickPhoto)) {
    setObjectName(QStringLiteral("group-info-page"));
    body()->setContentsMargins(4, 0, 4, 24);
    body()->setSpacing(0);
    connect(&state, &AppState::changed, this, &GroupInfoScreen::refresh);
    // _drawn is still empty here and so differs from whatever snapshot comes, which makes this
    // first call draw the page.
    refresh();
}

// Looks the key up in the state's current locale. The locale is part of the snapshot, so a change
// of language redraws the page with new texts.
QString GroupInfoScreen::text(const char *key) const { return l10n::trLang(_state.locale(), QString::fromLatin1(key)); }

// Lets a click handler, which cannot await, start a task; `what` labels it for the logging
// category.
void GroupInfoScreen::act(QCoro::Task<> task, const char *what) { runDetached(std::move(task), lcGroupInfo(), what); }

// Collects what the drawing depends on. For an unknown conversation only the locale and the user's
// id are filled in, and the empty `conversation` tells render() to stop after clearing.
GroupInfoScreen::Shown GroupInfoScreen::shown() const {
    Shown now;
    now.locale = _state.locale();
    now.myId = _state.me() ? _state.me()->id : 0;
    const auto found = _state.conversations().find(_conversationId);
    if (found == _state.conversations().end())
        return now;
    // A copy, so that the next comparison is made against the values drawn and not against the
    // live object.
    now.conversation = found->second;
    now.sealed = _state.isSealed(_conversationId);
    now.locked = _state.isLocked(_conversationId);
    now.muted = _state.isMuted(_conversationId);
    now.favorite = _state.isFavorite(_conversationId);
    // The messages of a sealed chat are not looked at; the count stays 0 and the media row is left
    // out.
    if (!now.sealed) {
        const ChatMedia media(_state.messages(_conversationId), _state.clock().now());
        // One total over four kinds: 3 photos, 1 video, no documents and 2 links give 6.
        now.mediaCount = media.photos.size() + media.videos.size() + media.docs.size() + media.links.size();
    }
    // The member rows show the online mark of contacts, so a change of it has to make the
    // snapshots differ. Members who are not contacts are skipped, and an unknown online state
    // counts as offline.
    for (const Member &member : found->second.activeMembers())
        if (const auto contact = _state.contacts().find(member.userId); contact != _state.contacts().end())
            now.onlineContacts.append({member.userId, contact->second.online.value_or(false)});
    return now;
}

// Compares by the members of Shown. Something new on the page that comes from the state needs a
// member there too, or its change will not cause a redraw.
void GroupInfoScreen::refresh() {
    Shown now = shown();
    if (_drawn == now)
        return;
    // Stored before drawing, because render() and its helpers read _drawn.
    _drawn = std::move(now);
    render();
}

void GroupInfoScreen::render() {
    // Must come before the rows are built: the members card takes its language from the page's
    // locale.
    setLocale(QLocale(_state.locale()));
    // The control that had the focus gets it back in the new drawing.
    QWidget *focused = QApplication::focusWidget();
    // The name is kept instead of the pointer, since the drawing replaces the widgets. It is read
    // before clear() for the same reason, and stays empty when the focus was outside the page.
    const QString focusKey = focused && isAncestorOf(focused) ? focused->objectName() : QString();
    clear();
    if (!_drawn->conversation)
        return;
    const Conversation &conversation = *_drawn->conversation;
    const QString myRole = roleIn(conversation, _drawn->myId);
    const bool manager = isManagerRole(myRole);
    QVBoxLayout *column = body();
    column->addSpacing(16);
    AvatarSpec fallback;
    fallback.name = conversation.displayTitle(_drawn->myId);
    fallback.radius = GroupPhotoButton::kRadius;
    fallback.group = true;
    fallback.conversationId = conversation.id;
    // Stays empty for someone who does not manage the group, so the photo button is given no
    // action.
    std::function<void()> change;
    if (manager)
        change = [this] { act(_photoMenu(), "group photo: "); };
    column->addWidget(new GroupPhotoButton({}, new Avatar(fallback), change, text("change_photo")));
    column->addSpacing(8);
    column->addWidget(titleBlock(conversation, manager));
    if (!_drawn->sealed && _drawn->mediaCount > 0) {
        auto *count = plainTextLabel(QString::number(_drawn->mediaCount), TextStyle::bodyMedium, ColorRole::onSurfaceVariant);
        SettingsRow::Options media;
        media.icon = QStringLiteral("perm_media");
        media.title = text("media_links_docs");
        media.trailing = count;
        media.chevron = true;
        media.onTap = [this] { act(openChatMedia(this, _state, _conversationId), "group media: "); };
        column->addWidget(new SettingsCard({settingsRow(QStringLiteral("group-media"), media)}));
    }
    column->addWidget(settingsRows());
    column->addWidget(groupMembersCard(membersHost(myRole), conversation));
    column->addWidget(lastRows());
    column->addStretch(1);
    // After a tap on "group-lock" the new row of that name gets the focus. If the control is no
    // longer there, as "group-favorite" once the chat is locked, the focus is not set.
    if (!focusKey.isEmpty())
        if (auto *again = findChild<QWidget *>(focusKey); again && again->focusPolicy() != Qt::NoFocus)
            again->setFocus();
}

// Title and description, with the controls for changing them shown to managers only. The block has
// no parent until render() adds it to the column.
QWidget *GroupInfoScreen::titleBlock(const Conversation &conversation, bool manager) {
    auto *block = new QWidget;
    auto *layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->setSpacing(0);
    auto *titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(24, 0, 16, 0);
    QLabel *title = plainTextLabel(conversation.displayTitle(_drawn->myId), TextStyle::titleLarge, ColorRole::onSurface);
    title->setObjectName(QStringLiteral("group-title"));
    title->setAlignment(Qt::AlignHCenter);
    title->setAccessibleName(title->text());
    titleRow->addWidget(title, 1);
    if (manager) {
        const Theme &theme = Theme::current();
        auto *edit = new QToolButton;
        edit->setObjectName(QStringLiteral("group-edit"));
        edit->setIcon(toolkit::icon(QStringLiteral("edit"), theme.color(ColorRole::onSurfaceVariant), 24));
        edit->setIconSize({24, 24});
        edit->setAutoRaise(true);
        edit->setCursor(Qt::PointingHandCursor);
        edit->setToolTip(text("edit_group"));
        edit->setAccessibleName(text("edit_group"));
        connect(edit, &QToolButton::clicked, this, [this] { act(_edit(), "edit group: "); });
        titleRow->addWidget(edit);
    }
    layout->addLayout(titleRow);
    // With an empty description a manager sees a button that opens the same dialog as the edit
    // icon, and others see nothing in its place.
    if (!conversation.description.isEmpty()) {
        layout->addSpacing(4);
        QLabel *description = plainTextLabel(conversation.description, TextStyle::bodyMedium, ColorRole::onSurfaceVariant);
        description->setObjectName(QStringLiteral("group-description"));
        description->setAlignment(Qt::AlignHCenter);
        description->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        description->setAccessibleName(conversation.description);
        description->setContentsMargins(24, 0, 24, 0);
        layout->addWidget(description);
    } else if (manager) {
        auto *add = new KitButton(text("add_description"), KitButton::Style::text);
        add->setObjectName(QStringLiteral("group-add-description"));
        add->setLeadingIcon(QStringLiteral("add"));
        connect(add, &QAbstractButton::clicked, this, [this] { act(_edit(), "edit group: "); });
        layout->addWidget(add, 0, Qt::AlignHCenter);
    }
    return block;
}

// Needs a known conversation in _drawn, which render() has checked. Icons and subtitles come from
// the snapshot, while the tap handlers capture just the page and use the live state.
QWidget *GroupInfoScreen::settingsRows() {
    const Conversation &conversation = *_drawn->conversation;
    SettingsRow::Options notifications;
    notifications.icon = _drawn->muted ? QStringLiteral("notifications_off") : QStringLiteral("notifications");
    notifications.title = text("notifications");
    notifications.subtitle = _drawn->muted ? text("muted") : QString();
    notifications.chevron = true;
    notifications.onTap = [this] {
        // The first call binds the state and returns a builder; the second builds the page for
        // this conversation.
        act(showSettingsPage(this, chatNotificationsPage(_state)(_conversationId)), "group notifications: ");
    };
    SettingsRow::Options ephemeral;
    ephemeral.icon = QStringLiteral("timer");
    ephemeral.title = text("ephemeral_messages");
    ephemeral.subtitle = ephemeralLabel(QLocale(_state.locale()), conversation.ephemeralSeconds);
    ephemeral.chevron = true;
    ephemeral.onTap = [this] { act(showSettingsPage(this, ephemeralPage(_state)(_conversationId)), "group ephemeral: "); };
    SettingsRow::Options lock;
    lock.icon = _drawn->locked ? QStringLiteral("lock") : QStringLiteral("lock_outline");
    lock.title = text("profile_chat_lock");
    lock.subtitle = text(_drawn->locked ? "profile_on" : "profile_off");
    // The tap switches the lock itself instead of opening a page, hence no chevron on this row.
    lock.onTap = [this] { act(_toggleLock(), "group lock: "); };
    return new SettingsCard({settingsRow(QStringLiteral("group-notifications"), notifications),
                             settingsRow(QStringLiteral("group-ephemeral"), ephemeral),
                             settingsRow(QStringLiteral("group-lock"), lock)});
}

QWidget *GroupInfoScreen::lastRows() {
    const Theme &theme = Theme::current();
    QList<QWidget *> rows;
    // A locked chat is not offered as a favourite; the card then holds the leave row alone.
    if (!_drawn->locked) {
        SettingsRow::Options favorite;
        favorite.icon = _drawn->favorite ? QStringLiteral("favorite") : QStringLiteral("favorite_border");
        favorite.title = text(_drawn->favorite ? "favorite_remove" : "favorite_add");
        favorite.onTap = [this] { act(_toggleFavorite(), "group favourite: "); };
        rows.append(settingsRow(QStringLiteral("group-favorite"), favorite));
    }
    SettingsRow::Options leave;
    leave.icon = QStringLiteral("logout");
    leave.iconColor = theme.color(ColorRole::error);
    leave.title = text("leave_group");
    leave.danger = true;
    leave.onTap = [this] { act(_leave(), "leave group: "); };
    rows.append(settingsRow(QStringLiteral("group-leave"), leave));
    return new SettingsCard(rows);
}

// The rows keep copies of this host, but page and state in it are plain pointers, so code that
// waits has to check the page before using them again.
GroupMembersHost GroupInfoScreen::membersHost(const QString &myRole) {
    GroupMembersHost host;
    host.page = this;
    host.state = &_state;
    host.myId = _drawn->myId;
    host.myRole = myRole;
    // After the row's own click: my own profile leaves this page for the settings.
    host.openProfile = [self = QPointer<GroupInfoScreen>(this)](qint64 userId) {
        QMetaObject::invokeMethod(self, [self, userId] {
            if (self)
                self->act(showUserProfile(self, self->_state, self->_router, userId), "member profile: ");
        }, Qt::QueuedConnection);
    };
    // Its answer (whether a report went) changes nothing here.
    host.report = [this](qint64 userId, const QString &name) {
        // The values are passed as arguments because a coroutine keeps its parameters in its own
        // frame. Captures would live in the lambda object, which is gone once this statement ends,
        // while the report may still be open.
        act([](QWidget *context, AppState &state, qint64 conversationId, QString name, qint64 userId) -> QCoro::Task<> {
            co_await openReport(context, state, conversationId, std::move(name), userId);
        }(this, _state, _conversationId, name, userId), "report: ");
    };
    return host;
}

QCoro::Task<> GroupInfoScreen::_edit() {
    QPointer<GroupInfoScreen> self(this);
    const auto found = _state.conversations().find(_conversationId);
    if (found == _state.conversations().end())
        co_return;
    // Copied before the wait: the conversation may change or vanish while the dialog is open, and
    // `found` would no longer be valid.
    const QString title = found->second.title;
    const QString description = found->second.description;
    const std::optional<GroupTexts> edited = co_await askGroupTexts(this, title, description);
    // A name of nothing but spaces ends the edit without a request. Otherwise both texts are sent
    // trimmed, so "  Team " is stored as "Team".
    if (!self || !edited || edited->name.trimmed().isEmpty())
        co_return;
    // The operation captures the state itself rather than the page, so it does not depend on the
    // page still being there.
    AppState &state = _state;
    const Operation update = [&state, id = _conversationId, texts = *edited] {
        return state.updateGroup(id, texts.name.trimmed(), texts.description.trimmed());
    };
    co_await runAction(this, update);
}

QCoro::Task<> GroupInfoScreen::_photoMenu() {
    QPointer<GroupInfoScreen> self(this);
    const auto found = _state.conversations().find(_conversationId);
    if (found == _state.conversations().end())
        co_return;
    // A group without a photo (avatarVersion 0) has nothing to remove, so the sheet is skipped and
    // the picker opens at once.
    std::optional<QString> choice = QStringLiteral("change");
    if (found->second.avatarVersion != 0)
        choice = co_await askPhotoAction(this);
    if (!self || !choice)
        co_return;
    AppState &state = _state;
    const qint64 id = _conversationId;
    if (*choice == u"remove") {
        const Operation remove = [&state, id] { return state.deleteGroupPhoto(id); };
        co_await runAction(this, remove);
        co_return;
    }
    // Reached only for "change". The picker is a second wait, so the page is checked once more
    // after it; no file means that nothing is uploaded.
    const std::optional<OutgoingFile> photo = co_await _pickPhoto(this);
    if (!self || !photo)
        co_return;
    const Operation upload = [&state, id, file = *photo] { return state.setGroupPhoto(id, file); };
    co_await runAction(this, upload, text("saved"));
}

QCoro::Task<> GroupInfoScreen::_toggleLock() {
    // Decided by the live state at the time of the tap, not by what was drawn. The page is not
    // used after either wait, so it needs no guard.
    if (_state.isLocked(_conversationId)) {
        co_await unlockChat(this, _state, _conversationId);
        co_return;
    }
    // Locking changes this group's lock only: the locked chats are not opened
    // for it, so that no other locked chat shows without the user's proof.
    co_await lockChat(this, _state, _conversationId, text("chat_locked_done"));
}

QCoro::Task<> GroupInfoScreen::_toggleFavorite() {
    // Read once before the wait, so that the request and the message agree: a favourite is sent as
    // false and answered with "favorite_removed".
    const bool favorite = _state.isFavorite(_conversationId);
    AppState &state = _state;
    const Operation toggle = [&state, id = _conversationId, favorite] { return state.setFavorite(id, !favorite); };
    co_await runAction(this, toggle, text(favorite ? "favorite_removed" : "favorite_added"));
}

QCoro::Task<> GroupInfoScreen::_leave() {
    QPointer<GroupInfoScreen> self(this);
    const bool confirmed = co_await confirmDialog(this, text("leave_group_confirm"), {}, true);
    // The own user is looked up after the dialog, since it may have gone while the question was
    // open.
    if (!self || !confirmed || !_state.me())
        co_return;
    AppState &state = _state;
    // Leaving is removing oneself: the same call that removes another member, with the own id.
    const Operation leave = [&state, id = _conversationId, me = _state.me()->id] { return state.removeMember(id, me); };
    const bool left = co_await runAction(this, leave);
    // _router is a member, so the page must still exist to read it. If the action did not succeed,
    // the user stays on the page.
    if (self && left)
        navigateLater(_router, QStringLiteral("/"));
}
