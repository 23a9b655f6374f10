// The rows of the profile page below its header.

#include "screens/profile/profile_page.h"

#include "api/detached.h"
#include "screens/chat/painted/system_text.h"
#include "screens/encryption/contact_verification_page.h"
#include "screens/home/chat_privacy_actions.h"
#include "screens/home/chat_sheet.h"
#include "screens/home/chat_text.h"
#include "screens/media/chat_media_screen.h"
#include "screens/messages/starred_page.h"
#include "screens/profile/chat_export.h"
#include "screens/profile/profile_links.h"
#include "screens/profile/profile_parts.h"
#include "screens/report/report_page.h"
#include "state/app_state.h"
#include "state/app_state_logging.h"
#include "toolkit/router.h"
#include "toolkit/theme.h"
#include "widgets/common.h"
#include "widgets/formatters.h"
#include "widgets/settings_card.h"
#include "widgets/settings_parts.h"
#include "widgets/settings_row.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

namespace {

constexpr int stripTiles = 12;

QLabel *countLabel(qint64 count) {
    QLabel *label = plainTextLabel(QString::number(count), TextStyle::bodyMedium, ColorRole::onSurfaceVariant);
    return label;
}

} // namespace

QList<QWidget *> ProfilePage::rows() {
    const QStringList keys = profileRows(_facts);
    const auto shows = [&keys](const char *key) { return keys.contains(QLatin1String(key)); };
    const Theme &theme = Theme::current();
    const auto named = [this] { return l10n::Params{{QStringLiteral("name"), _facts.name}}; };
    const auto row = [this](const QString &key, SettingsRow::Options options) {
        auto *made = new SettingsRow(std::move(options));
        made->setObjectName(key);
        return made;
    };
    const auto run = [this](std::function<QCoro::Task<>()> operation) {
        return [this, operation] { runDetachedHere(operation()); };
    };
    QList<QWidget *> blocks;

    // 1. The status text.
    if (shows("profile-status")) {
        blocks.append(new SettingsSection(trIn(this, QStringLiteral("profile_status"))));
        QLabel *status = plainTextLabel(_facts.status, TextStyle::bodyLarge, ColorRole::onSurface);
        status->setObjectName(QStringLiteral("profile-status"));
        status->setWordWrap(true);
        status->setContentsMargins(16, 14, 16, 14);
        blocks.append(new SettingsCard({status}));
    }

    // 2. The chat's content.
    QList<QWidget *> content;
    const qint64 chat = _facts.direct ? _facts.direct->id : 0;
    if (shows("profile-media"))
        content.append(row(QStringLiteral("profile-media"),
                           {.icon = QStringLiteral("perm_media"), .title = trIn(this, QStringLiteral("media_links_docs")),
                            .trailing = countLabel(_facts.mediaCount), .chevron = true,
                            .onTap = run([this, chat] { return openChatMedia(this, _state, chat); })}));
    if (shows("profile-media-strip")) {
        auto *strip = new QScrollArea;
        strip->setObjectName(QStringLiteral("profile-media-strip"));
        strip->setFrameShape(QFrame::NoFrame);
        strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        strip->setFixedHeight(80 + 16);
        strip->viewport()->setAutoFillBackground(false);
        auto *tiles = new QWidget;
        tiles->setAutoFillBackground(false);
        auto *line = new QHBoxLayout(tiles);
        line->setContentsMargins(12, 0, 12, 16);
        line->setSpacing(6);
        for (const MediaItem &item : _facts.visual.first(std::min<qsizetype>(stripTiles, _facts.visual.size()))) {
            auto *tile = new MediaTile(_state, item.first, item.second);
            tile->setFixedSize(80, 80);
            line->addWidget(tile);
        }
        line->addStretch();
        strip->setWidget(tiles);
        content.append(strip);
    }
    if (shows("profile-storage"))
        content.append(row(QStringLiteral("profile-storage"),
                           {.icon = QStringLiteral("sd_storage"), .title = trIn(this, QStringLiteral("profile_storage")),
                            .trailing = plainTextLabel(formatSize(locale(), _facts.storage), TextStyle::bodyMedium,
                                                       ColorRole::onSurfaceVariant),
                            .chevron = true, .onTap = run([this, chat] { return openChatMedia(this, _state, chat); })}));
    if (shows("profile-starred"))
        content.append(row(QStringLiteral("profile-starred"),
                           {.icon = QStringLiteral("star_outline"), .title = trIn(this, QStringLiteral("star_add")),
                            .trailing = _facts.starred > 0 ? countLabel(_facts.starred)
                                                           : plainTextLabel(trIn(this, QStringLiteral("starred_none")),
                                                                            TextStyle::bodyMedium, ColorRole::onSurfaceVariant),
                            .chevron = true,
                            .onTap = run([this, chat] { return openStarred(this, _state, _router, chat); })}));
    if (!content.isEmpty())
        blocks.append(new SettingsCard(content));

    // 3. The chat's settings.
    QList<QWidget *> settings;
    if (shows("profile-notifications"))
        settings.append(row(QStringLiteral("profile-notifications"),
                            {.icon = _facts.muted ? QStringLiteral("notifications_off") : QStringLiteral("notifications_none"),
                             .title = trIn(this, QStringLiteral("notifications")),
                             .subtitle = _facts.muted ? trIn(this, QStringLiteral("muted")) : QString(), .chevron = true,
                             .onTap = run([this] { return openChatPage(chatNotificationsPage(_state)); })}));
    if (shows("profile-wallpaper"))
        settings.append(row(QStringLiteral("profile-wallpaper"),
                            {.icon = QStringLiteral("palette"), .title = trIn(this, QStringLiteral("wallpaper")),
                             .subtitle = wallpaperLabel(locale(), _state.shownWallpaper()), .chevron = true,
                             .onTap = run([this] { return openWallpaper(this, _state); })}));
    if (shows("profile-ephemeral"))
        settings.append(row(QStringLiteral("profile-ephemeral"),
                            {.icon = QStringLiteral("timer"), .title = trIn(this, QStringLiteral("ephemeral_messages")),
                             .subtitle = ephemeralLabel(locale(), _facts.ephemeralSeconds), .chevron = true,
                             .onTap = run([this] { return openChatPage(ephemeralPage(_state)); })}));
    if (shows("profile-lock"))
        settings.append(row(QStringLiteral("profile-lock"),
                            {.icon = _facts.locked ? QStringLiteral("lock") : QStringLiteral("lock_open"),
                             .title = trIn(this, QStringLiteral("profile_chat_lock")),
                             .subtitle = trIn(this, _facts.locked ? QStringLiteral("profile_on") : QStringLiteral("profile_off")),
                             .onTap = run([this] { return toggleLock(); })}));
    if (shows("profile-favorite"))
        settings.append(row(QStringLiteral("profile-favorite"),
                            {.icon = _facts.favorite ? QStringLiteral("favorite") : QStringLiteral("favorite_border"),
                             .title = trIn(this, _facts.favorite ? QStringLiteral("favorite_remove") : QStringLiteral("favorite_add")),
                             .onTap = run([this] { return toggleFavorite(); })}));
    if (shows("profile-archived"))
        settings.append(row(QStringLiteral("profile-archived"),
                            {.icon = _facts.archived ? QStringLiteral("archive") : QStringLiteral("inventory_2"),
                             .title = trIn(this, QStringLiteral("profile_chat_archived")),
                             .subtitle = trIn(this, _facts.archived ? QStringLiteral("profile_on") : QStringLiteral("profile_off")),
                             .onTap = run([this] { return toggleArchived(); })}));
    if (shows("profile-encryption")) {
        const bool changed = _facts.keysChanged;
        settings.append(row(QStringLiteral("profile-encryption"),
                            {.icon = changed ? QStringLiteral("warning_amber") : QStringLiteral("lock"),
                             .iconColor = changed ? theme.color(ColorRole::error) : e2eeGreen(theme),
                             .title = trIn(this, QStringLiteral("profile_encryption")),
                             .subtitle = trIn(this, changed ? QStringLiteral("e2ee_keys_changed_short")
                                                            : QStringLiteral("profile_encryption_desc")),
                             .chevron = true,
                             .onTap = run([this] { return openContactVerification(this, _state, _userId, _facts.name); })}));
    }
    if (!settings.isEmpty())
        blocks.append(new SettingsCard(settings));

    // 4. The groups both are in.
    if (shows("profile-groups")) {
        blocks.append(new SettingsSection(trIn(this, QStringLiteral("common_groups"))));
        QList<QWidget *> groups;
        if (shows("profile-add-to-group"))
            groups.append(row(QStringLiteral("profile-add-to-group"),
                              {.icon = QStringLiteral("group_add"), .iconColor = theme.color(ColorRole::primary),
                               .title = trIn(this, QStringLiteral("add_name_to_group"), named()),
                               .onTap = run([this] { return addToGroup(this, _state, _userId, _facts.name); })}));
        const qint64 myId = _state.me() ? _state.me()->id : 0;
        for (const Conversation &group : _facts.commonGroups) {
            auto *groupRow = new CommonGroupRow(group, myId, trIn(this, QStringLiteral("members_count"),
                                                                  {{QStringLiteral("n"),
                                                                    QString::number(group.activeMembers().size())}}));
            groupRow->setObjectName(QStringLiteral("profile-group-%1").arg(group.id));
            connect(groupRow, &QAbstractButton::clicked, this, [this, id = group.id] { goTo(id); });
            groups.append(groupRow);
        }
        blocks.append(new SettingsCard(groups));
    }

    // 5. The actions on the chat and the contact.
    const auto textAction = [this](const QString &key, const QString &title, bool destructive, std::function<void()> tap) {
        auto *action = new ProfileTextAction(title, destructive);
        action->setObjectName(key);
        connect(action, &QAbstractButton::clicked, this, std::move(tap));
        return action;
    };
    QList<QWidget *> actions;
    if (shows("profile-verify"))
        actions.append(textAction(QStringLiteral("profile-verify"), trIn(this, QStringLiteral("e2ee_verify_title")), false,
                                  run([this] { return openContactVerification(this, _state, _userId, _facts.name); })));
    if (shows("profile-export"))
        actions.append(textAction(QStringLiteral("profile-export"), trIn(this, QStringLiteral("export_chat")), false,
                                  run([this] { return exportChat(this, _state, *_facts.direct); })));
    if (shows("profile-remove-contact"))
        actions.append(textAction(QStringLiteral("profile-remove-contact"), trIn(this, QStringLiteral("remove_contact")),
                                  false, run([this] { return removeContact(); })));
    if (shows("profile-clear"))
        actions.append(textAction(QStringLiteral("profile-clear"), trIn(this, QStringLiteral("clear_chat")), true,
                                  run([this, chat] { return clearChat(this, _state, chat); })));
    if (shows("profile-delete"))
        actions.append(textAction(QStringLiteral("profile-delete"), trIn(this, QStringLiteral("delete_chat")), true,
                                  run([this, chat]() -> QCoro::Task<> { co_await deleteChat(this, _state, chat); })));
    // Rows of text alone: their dividers start where the text does.
    const SettingsCard::Options textRows{.dividerIndent = 16};
    if (!actions.isEmpty())
        blocks.append(new SettingsCard(actions, textRows));

    // 6. Block and report.
    const bool blocked = _facts.blocked;
    blocks.append(new SettingsCard(
        QList<QWidget *>{textAction(blocked ? QStringLiteral("profile-unblock") : QStringLiteral("profile-block"),
                    trIn(this, blocked ? QStringLiteral("unblock_name") : QStringLiteral("block_name"), named()), !blocked,
                    run([this] { return toggleBlock(this, _state, _userId, _facts.name); })),
         textAction(QStringLiteral("profile-report"), trIn(this, QStringLiteral("report_name"), named()), true,
                    run([this, chat]() -> QCoro::Task<> {
                        std::optional<qint64> about;
                        if (chat)
                            about = chat;
                        co_await openReport(this, _state, about, _facts.name, _userId);
                    }))},
        textRows));
    return blocks;
}
