/*
 * Draws the account's profile and carries out the changes made on it. content() builds the rows
 * from the account record, and their handlers start coroutines for the text edits and the photo.
 * The texts go through the edit sheet, whose save function calls AppState::updateProfile(). A
 * photo goes through the cropper and a size check before it is uploaded. The coroutines hold a
 * QPointer to the page across their waits, since it may be closed meanwhile, and give the requests
 * a pointer to the application state instead of the page.
 */
#include "screens/settings/profile/profile_settings_page.h"

#include "api/detached.h"
#include "api/me.h"
#include "platform/outgoing_file.h"
#include "screens/media/photo_cropper.h"
#include "screens/settings/profile/profile_edit_sheet.h"
#include "screens/settings/settings_registry.h"
#include "screens/settings/settings_rows.h"
#include "state/app_state.h"
#include "toolkit/icons.h"
#include "toolkit/overlay_host.h"
#include "toolkit/theme.h"
#include "widgets/avatar.h"
#include "widgets/common.h"
#include "widgets/settings_parts.h"
#include "widgets/text_label.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::TextStyle;

namespace {

// The avatar inside a ring of the primary colour, with the camera button at its lower right.
class ProfilePhotoRing : public QWidget {
public:
    // Takes both widgets as children, which makes the ring their owner. The camera is added after
    // the avatar and therefore lies above it where they overlap.
    ProfilePhotoRing(Avatar *avatar, QToolButton *camera) {
        setFixedSize(112, 112);
        avatar->setParent(this);
        avatar->move(8, 8);
        camera->setParent(this);
        camera->setFixedSize(36, 36);
        // With a side of 112 the button starts at 74 and, being 36 wide, ends at 110, two pixels
        // from the right and lower edges.
        camera->move(width() - 38, height() - 38);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(toolkit::Theme::current().color(ColorRole::primary), 3));
        // The pen is 3 wide and centred on the outline, so it reaches 1.5 beyond it. The inset of
        // 2 keeps the whole stroke inside the widget, where it would otherwise be cut off at the
        // edges.
        painter.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
    }
};

QLabel *editIcon() {
    auto *edit = new QLabel;
    edit->setPixmap(
        toolkit::icon(QStringLiteral("edit"), toolkit::Theme::current().color(ColorRole::onSurfaceVariant), 20)
            .pixmap(20, 20));
    return edit;
}

} // namespace

ProfileSettingsPage::ProfileSettingsPage(AppState &state, QWidget *parent)
    : LiveSettingsPage(state, QStringLiteral("profile"), {}, parent) {
    setObjectName(QStringLiteral("profile-page"));
    // Called here and not left to the base constructor, from which the override of content() could
    // not be reached.
    rebuild();
}

// Needs an account record: it dereferences me() without asking, and content() calls it only after
// its own check.
QWidget *ProfileSettingsPage::header() {
    const Me &me = *state().me();
    auto *avatar = new Avatar({.name = me.displayName, .radius = 48, .userId = me.id, .avatarVersion = me.avatarVersion});
    avatar->setAccessibleName(me.displayName);
    auto *camera = new QToolButton;
    camera->setObjectName(QStringLiteral("profile-photo"));
    const toolkit::Theme &theme = toolkit::Theme::current();
    camera->setIcon(toolkit::icon(QStringLiteral("photo_camera"), theme.color(ColorRole::onPrimary), 20));
    camera->setToolTip(text(QStringLiteral("change_photo")));
    camera->setAccessibleName(text(QStringLiteral("change_photo")));
    // The radius is half the fixed button size of 36 set by the ring, which makes the background a
    // circle. The two numbers have to change together.
    camera->setStyleSheet(QStringLiteral("QToolButton { background: %1; border-radius: 18px; }")
                              .arg(theme.color(ColorRole::primary).name()));
    camera->setCursor(Qt::PointingHandCursor);
    connect(camera, &QToolButton::clicked, this,
            [this] { runDetached(_photoMenu(), lcSettingsPages(), "profile photo: "); });

    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(4);
    layout->addWidget(new ProfilePhotoRing(avatar, camera), 0, Qt::AlignHCenter);
    QLabel *name = plainTextLabel(me.displayName, TextStyle::titleLarge, ColorRole::onSurface);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    name->setAlignment(Qt::AlignHCenter);
    name->setObjectName(QStringLiteral("profile-display-name"));
    layout->addWidget(name);
    QLabel *username = plainTextLabel(QLatin1Char('@') + me.username, TextStyle::bodyMedium, ColorRole::onSurfaceVariant);
    username->setAlignment(Qt::AlignHCenter);
    layout->addWidget(username);
    return box;
}

// Without an account record the page has no rows. With one, every widget is made anew from the
// values the record holds now.
QList<QWidget *> ProfileSettingsPage::content() {
    if (!state().me())
        return {};
    const Me &me = *state().me();
    auto *name = new SettingsRow({.icon = QStringLiteral("person"),
                                  .title = text(QStringLiteral("display_name")),
                                  .subtitle = me.displayName,
                                  .trailing = editIcon(),
                                  .onTap = [this] {
                                      // The name is read from the account at the tap and not
                                      // captured when the row was made, so the sheet starts from
                                      // the current value. The status row does the same.
                                      runDetached(_edit(QStringLiteral("display_name"), state().me()->displayName, {},
                                                        kNameMax, false),
                                                  lcSettingsPages(), "display name: ");
                                  }});
    name->setObjectName(QStringLiteral("profile-name"));
    auto *status = new SettingsRow({.icon = QStringLiteral("chat_bubble_outline"),
                                    .title = text(QStringLiteral("status")),
                                    .subtitle = me.status.isEmpty() ? text(QStringLiteral("status_add")) : me.status,
                                    .trailing = editIcon(),
                                    .onTap = [this] {
                                        runDetached(_edit(QStringLiteral("status"), state().me()->status,
                                                          QStringLiteral("status_hint"), kStatusMax, true),
                                                    lcSettingsPages(), "status: ");
                                    }});
    status->setObjectName(QStringLiteral("profile-status"));
    SettingsRow *qr = entryRow(state(), QStringLiteral("qr_code"), QStringLiteral("settings-qr_code"),
                               {.subtitle = text(QStringLiteral("qr_code_sub")), .chevron = true,
                                .onTap = [this] { openEntry(this, state(), QStringLiteral("qr_code")); }});
    QList<QWidget *> children{header(), new SettingsCard({name, status}),
                              new SettingsNote(text(QStringLiteral("profile_visibility"))), new SettingsCard({qr})};
    // Both conditions must hold: an account on the "vip" plan whose staff() is anything but
    // "member" gets no switch.
    if (me.plan() == QLatin1String("vip") && me.staff() == QLatin1String("member")) {
        SettingsRow::Options badge{.icon = QStringLiteral("star"),
                                   .title = text(QStringLiteral("show_vip_badge")),
                                   .subtitle = text(QStringLiteral("show_vip_badge_sub"))};
        // The switch speaks of showing and the account field of hiding, so the value is turned
        // round twice: hideBadge false draws the switch on, and switching it off sends hideBadge
        // true.
        children.append(new SettingsCard({switchRow(badge, !me.hideBadge(), QStringLiteral("show-vip-badge"),
                                                    [this](bool show) {
                                                        AppState::ProfileChanges changes;
                                                        changes.hideBadge = !show;
                                                        runChange(this, [&app = state(), changes] {
                                                            return app.updateProfile(changes);
                                                        });
                                                    })}));
    }
    return children;
}

// Edits the display name or the status, as the last argument says. The arguments are taken by
// value because the coroutine outlives the handler that started it.
QCoro::Task<> ProfileSettingsPage::_edit(QString titleKey, QString initial, QString hintKey, int maxLength,
                                         bool status) {
    QPointer<ProfileSettingsPage> self(this);
    AppState *app = &state();
    ProfileEdit edit{.title = text(titleKey),
                     .initial = initial,
                     .hint = hintKey.isEmpty() ? QString() : text(hintKey),
                     .maxLength = maxLength,
                     .save = [app, status](QString value) -> QCoro::Task<> {
                         AppState::ProfileChanges changes;
                         // Only the field being edited is filled in, so the change names one text
                         // and not both.
                         if (status)
                             changes.status = value;
                         else
                             changes.displayName = value;
                         co_await app->updateProfile(changes);
                     }};
    const QString language = app->locale();
    const bool saved = co_await editProfileText(this, edit, language);
    // A false answer covers a cancelled sheet and an unchanged text, and neither gets a message.
    if (saved && self)
        showMessage(this, text(QStringLiteral("saved")));
}

// Starts the photo change at once when the account has no photo, and otherwise asks whether to
// change or remove it.
QCoro::Task<> ProfileSettingsPage::_photoMenu() {
    if (!state().me())
        co_return;
    // A version below 1 is taken as having no photo: there is nothing to remove, so a menu would
    // hold a single choice.
    if (state().me()->avatarVersion < 1) {
        co_await _changePhoto();
        co_return;
    }
    auto *host = toolkit::OverlayHost::of(this);
    if (!host)
        co_return;
    QPointer<ProfileSettingsPage> self(this);
    QWidget *change = iconMenuItem(this, false, QStringLiteral("photo_camera"), text(QStringLiteral("change_photo")));
    change->setObjectName(QStringLiteral("photo-change"));
    // The second argument is the answer the item gives to the menu: true stands for removing and
    // false for changing, which is how the result is read below.
    QWidget *remove = iconMenuItem(this, true, QStringLiteral("delete"), text(QStringLiteral("remove_photo")), true);
    remove->setObjectName(QStringLiteral("photo-remove"));
    auto *menu = new QWidget;
    auto *layout = new QVBoxLayout(menu);
    layout->setContentsMargins(0, 8, 0, 16);
    layout->addWidget(change);
    layout->addWidget(remove);
    const toolkit::OverlayHost::Options options{toolkit::OverlayHost::Kind::sheet, {}, this};
    const std::optional<QVariant> chosen = co_await host->show(menu, options);
    // No answer means the menu was dismissed. This has to be told apart from the answer false,
    // which chooses a new photo.
    if (!chosen || !self)
        co_return;
    if (chosen->toBool()) {
        AppState *app = &state();
        // The function is a local of the coroutine, so it stays alive until runAction() has
        // finished with it.
        const std::function<QCoro::Task<>()> remove = [app] { return app->deleteAvatar(); };
        co_await runAction(this, remove);
    } else {
        co_await _changePhoto();
    }
}

// Uses the cropper that takes a parent widget. No photo comes back when there is nothing to
// upload, and the page is checked too, because it may have closed while the user was choosing.
QCoro::Task<> ProfileSettingsPage::_changePhoto() {
    QPointer<ProfileSettingsPage> self(this);
    std::optional<OutgoingFile> photo = co_await pickAndCropPhoto(this);
    if (!photo || !self)
        co_return;
    const OutgoingFile cropped = *photo;
    co_await uploadPhoto(cropped);
}

// The photo is taken by value, so the coroutine has its own across the read and the upload,
// whatever the caller does with the original.
QCoro::Task<> ProfileSettingsPage::uploadPhoto(OutgoingFile photo) {
    QPointer<ProfileSettingsPage> self(this);
    const QByteArray bytes = co_await photo.readAsBytes();
    if (!self)
        co_return;
    // The limit itself is allowed: 5,242,880 bytes, which is 5 MiB, are uploaded, and one byte
    // more is refused. The check comes after the read because it measures the bytes really held.
    if (bytes.size() > kPhotoMaxBytes) {
        showMessage(this, text(QStringLiteral("photo_too_large")));
        co_return;
    }
    AppState *app = &state();
    const std::function<QCoro::Task<>()> upload = [app, photo] { return app->uploadAvatar(photo); };
    co_await runAction(this, upload, text(QStringLiteral("saved")));
}
