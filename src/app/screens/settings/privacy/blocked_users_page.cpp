/*
 * Loads the blocked users once and draws a row for those the state still counts as blocked. _users
 * holds the loaded details, while the state decides who is shown, so unblocking needs no change to
 * _users. An absent _users means that the load has not finished; an empty one means that it has,
 * with nobody to list.
 */
#include "screens/settings/privacy/blocked_users_page.h"

#include "api/detached.h"
#include "api/user_info.h"
#include "screens/home/chat_privacy_actions.h"
#include "screens/profile/profile_page.h"
#include "screens/settings/settings_rows.h"
#include "state/app_state.h"
#include "widgets/avatar.h"
#include "widgets/buttons.h"
#include "widgets/common.h"
#include "widgets/settings_parts.h"

#include <QPointer>
#include <QProgressBar>
#include <QTimer>

BlockedUsersPage::BlockedUsersPage(AppState &state, QWidget *parent)
    : LiveSettingsPage(state, QStringLiteral("blocked_users"), {}, parent) {
    setObjectName(QStringLiteral("blocked-page"));
    rebuild();
    // After the first frame.
    QTimer::singleShot(0, this, [this] { runDetached(_load(), lcSettingsPages(), "blocked users: "); });
}

// Runs the load through runAction and then redraws. The result is stored before rebuild(), since
// content() reads it. A load without a result stores an empty list, which ends the progress bar
// and makes loaded() true.
QCoro::Task<> BlockedUsersPage::_load() {
    QPointer<BlockedUsersPage> self(this);
    AppState *app = &state();
    const std::function<QCoro::Task<QList<UserInfo>>()> load = [app] { return app->listBlocked(); };
    const std::optional<QList<UserInfo>> users = co_await runAction(this, load);
    if (!self)
        co_return;
    _users = users.value_or(QList<UserInfo>());
    rebuild();
}

QWidget *BlockedUsersPage::userRow(const UserInfo &user) {
    auto *unblock = new KitButton(text(QStringLiteral("unblock")), KitButton::Style::text);
    unblock->setObjectName(QStringLiteral("unblock-") + QString::number(user.id));
    // The buttons all carry the same text, so the description tells a screen reader whom each one
    // concerns.
    unblock->setAccessibleDescription(user.displayName);
    // The slots run long after this method and may outlive the entry that user refers to, so they
    // hold copies of the id and name.
    const qint64 id = user.id;
    const QString name = user.displayName;
    connect(unblock, &QAbstractButton::clicked, this,
            [this, id, name] { runDetached(toggleBlock(this, state(), id, name), lcSettingsPages(), "unblock: "); });
    auto *row = new SettingsRow({.leading = new Avatar({.name = user.displayName, .userId = user.id}),
                                 .title = user.displayName,
                                 .subtitle = QLatin1Char('@') + user.username,
                                 .trailing = unblock,
                                 // The row opens the person's profile, as their avatar would.
                                 .onTap = [this, id] {
                                     runDetached(showUserProfile(this, state(), routerOf(this), id), lcSettingsPages(),
                                                 "profile: ");
                                 }});
    row->setObjectName(QStringLiteral("blocked-") + QString::number(user.id));
    return row;
}

QList<QWidget *> BlockedUsersPage::content() {
    QList<QWidget *> children{new SettingsHeader(QStringLiteral("block"), std::nullopt, {}, text(QStringLiteral("blocked_intro")))};
    if (!_users) {
        auto *progress = new QProgressBar;
        // Equal minimum and maximum turn the bar into a busy indicator without a percentage.
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setAccessibleName(text(QStringLiteral("loading")));
        children.append(progress);
    } else {
        QList<QWidget *> rows;
        for (const UserInfo &user : *_users)
            if (state().isBlocked(user.id))
                rows.append(userRow(user));
        if (rows.isEmpty())
            rows.append(new SettingsRow({.icon = QStringLiteral("check_circle"), .title = text(QStringLiteral("no_blocked"))}));
        children.append(new SettingsCard(rows));
    }
    children.append(new SettingsNote(text(QStringLiteral("blocked_how"))));
    return children;
}
