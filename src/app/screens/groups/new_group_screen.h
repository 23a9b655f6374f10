#pragma once

#include "api/user_info.h"
#include "platform/outgoing_file.h"
#include "screens/account/settings_parts.h"
#include "screens/groups/group_photo_pick.h"
#include "screens/media/photo_cropper.h"

#include <QCoroTask>
#include <QList>

#include <optional>

class AppState;
class ContactPicker;
class GroupNameField;
class KitButton;
class QVBoxLayout;
namespace toolkit {
class Router;
}

// The page that creates a group: its photo, name and description, and the
// contacts who become its first members. "create" is offered once the name is
// not blank and someone is ticked; the new conversation then opens in place
// of the page.
class NewGroupScreen : public AccountPage {
    Q_OBJECT
public:
    NewGroupScreen(AppState &state, toolkit::Router *router, GroupPhotoPicker pickPhoto = pickAndCropPhoto,
                   QWidget *parent = nullptr);

    const QList<qint64> &selected() const { return _selected; }
    bool busy() const { return _busy; }
    bool canCreate() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QString text(const char *key) const;
    void drawPhoto();
    void showPicker();
    void follow();
    void placeCreate();
    void tick(qint64 userId, bool on);

    QCoro::Task<> _pickGroupPhoto();
    QCoro::Task<> _create();

    AppState &_state;
    toolkit::Router *_router;
    GroupPhotoPicker _pickPhoto;
    QString _name;
    QString _description;
    QList<qint64> _selected;
    std::optional<OutgoingFile> _photo;
    QByteArray _photoBytes;
    bool _busy = false;
    QList<UserInfo> _contacts;

    QVBoxLayout *_photoSlot = nullptr;
    ContactPicker *_picker = nullptr;
    QWidget *_floating = nullptr;
    KitButton *_createButton = nullptr;
};
