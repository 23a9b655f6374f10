#pragma once

#include "screens/account/settings_parts.h"
#include "screens/groups/group_members.h"
#include "screens/groups/group_photo_pick.h"
#include "screens/media/photo_cropper.h"

#include <QCoroTask>

#include <optional>

class AppState;
namespace toolkit {
class Router;
}

// The information page of one group: photo, name and description (edited by
// its managers), media, the per-conversation settings, the members with their
// roles, the favourite mark and the way out. It keeps no state of its own and
// draws itself anew whenever what it shows of the state has changed; a
// conversation that is not (or no longer) known leaves the bar alone.
class GroupInfoScreen : public AccountPage {
    Q_OBJECT
public:
    GroupInfoScreen(AppState &state, toolkit::Router *router, qint64 conversationId,
                    GroupPhotoPicker pickPhoto = pickAndCropPhoto, QWidget *parent = nullptr);

    qint64 conversationId() const { return _conversationId; }

    // What the page shows of the state; the page is drawn again only when it changed.
    struct Shown {
        std::optional<Conversation> conversation;
        qint64 myId = 0;
        bool sealed = false;
        bool locked = false;
        bool muted = false;
        bool favorite = false;
        qsizetype mediaCount = 0;
        QList<std::pair<qint64, bool>> onlineContacts;
        QString locale;
        bool operator==(const Shown &) const = default;
    };

private:
    Shown shown() const;
    void refresh();
    void render();
    QWidget *titleBlock(const Conversation &conversation, bool manager);
    QWidget *settingsRows();
    QWidget *lastRows();
    GroupMembersHost membersHost(const QString &myRole);
    QString text(const char *key) const;
    void act(QCoro::Task<> task, const char *what);

    QCoro::Task<> _edit();
    QCoro::Task<> _photoMenu();
    QCoro::Task<> _toggleLock();
    QCoro::Task<> _toggleFavorite();
    QCoro::Task<> _leave();

    AppState &_state;
    toolkit::Router *_router;
    qint64 _conversationId;
    GroupPhotoPicker _pickPhoto;
    std::optional<Shown> _drawn;
};
