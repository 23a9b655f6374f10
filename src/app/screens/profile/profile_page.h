#pragma once

#include "api/user_info.h"
#include "screens/profile/profile_facts.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

class AppState;
class QLabel;
class QScrollArea;
class QVBoxLayout;
namespace toolkit {
class Router;
}

// Opens the profile of a user above the window and ends when it is closed;
// one's own id goes to the settings instead. `fromChat`: opened from the
// title of that user's own direct conversation.
QCoro::Task<> showUserProfile(QWidget *context, AppState &state, toolkit::Router *router, qint64 userId,
                              bool fromChat = false);

// The profile of one other user: photo, name, handle, presence, encryption
// state and the direct actions, then every setting and action of the direct
// conversation with them. It loads the user's record once and follows the
// state: everything shown is worked out anew on each change.
class ProfilePage : public QWidget {
    Q_OBJECT
public:
    ProfilePage(AppState &state, toolkit::Router *router, qint64 userId, bool fromChat, QWidget *parent = nullptr);

    const ProfileFacts &facts() const { return _facts; }

    // The operations of the header and the rows.
    QCoro::Task<std::optional<qint64>> direct();
    void goTo(qint64 conversationId);
    QCoro::Task<> openChat();
    QCoro::Task<> call(bool video);
    QCoro::Task<> search();
    QCoro::Task<> addContact();
    QCoro::Task<> toggleLock();
    QCoro::Task<> toggleFavorite();
    QCoro::Task<> toggleArchived();
    QCoro::Task<> removeContact();
    // Opens the page that `make` builds for the direct chat (made first when missing).
    QCoro::Task<> openChatPage(std::function<QWidget *(qint64 conversationId)> make);

private:
    QCoro::Task<> load();
    void rebuild();
    QWidget *header();
    QWidget *actionArea();
    QWidget *verifiedLine();
    QList<QWidget *> rows();
    void runDetachedHere(QCoro::Task<> task);

    AppState &_state;
    QPointer<toolkit::Router> _router;
    const qint64 _userId;
    const bool _fromChat;
    std::optional<UserInfo> _user;
    std::optional<QString> _error;
    ProfileFacts _facts;
    QString _shown;  // what the page was last built from
    QLabel *_title;
    QScrollArea *_scroll;
};
