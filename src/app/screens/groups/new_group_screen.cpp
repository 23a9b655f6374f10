/*
 * Collects a photo, a name, a description and ticked contacts, and creates a group from them.
 * Edits and ticks are stored in fields and then pass through follow(), which brings the create
 * button and the initials in line with them. Picking a photo and creating the group are coroutines
 * that outlast the click that starts them, so they check after each wait that the page still
 * exists. Route changes are queued, so that no handler of the page is still running when they
 * happen.
 */
#include "screens/groups/new_group_screen.h"

#include "api/detached.h"
#include "l10n/l10n.h"
#include "screens/contact_picker/contact_picker.h"
#include "screens/groups/group_fields.h"
#include "screens/groups/group_photo_button.h"
#include "state/app_state.h"
#include "toolkit/router.h"
#include "toolkit/snack_bar_host.h"
#include "toolkit/theme.h"
#include "widgets/avatar.h"
#include "widgets/buttons.h"
#include "widgets/common.h"
#include "widgets/text_label.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QSet>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::TextStyle;

Q_LOGGING_CATEGORY(lcNewGroup, "velmora.screens.groups.new")

namespace {

// A slot of the column whose content is drawn anew.
QVBoxLayout *slotIn(QVBoxLayout *column, const QMargins &margins = {}) {
    auto *holder = new QWidget;
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(margins);
    layout->setSpacing(0);
    column->addWidget(holder);
    return layout;
}

// Deleting a layout item does not delete its widget, so both are dealt with here. The widget is
// hidden at once but deleted later, because the call may come from a handler of that very widget.
void empty(QVBoxLayout *layout) {
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

}  // namespace

NewGroupScreen::NewGroupScreen(AppState &state, toolkit::Router *router, GroupPhotoPicker pickPhoto, QWidget *parent)
    : AccountPage(l10n::trLang(state.locale(), QStringLiteral("new_group")),
                  [router] {
                      // Queued so that the click handler returns before the route changes. When
                      // pop() reports false, the start page is opened instead.
                      QMetaObject::invokeMethod(router, [router = QPointer<toolkit::Router>(router)] {
                          if (router && !router->pop())
                              router->go(QStringLiteral("/"));
                      }, Qt::QueuedConnection);
                  },
                  parent),
      _state(state), _router(router), _pickPhoto(std::move(pickPhoto)) {
    setObjectName(QStringLiteral("new-group-page"));
    setLocale(QLocale(state.locale()));
    QVBoxLayout *column = body();
    column->setContentsMargins(0, 16, 0, 80);
    column->setSpacing(0);
    _photoSlot = slotIn(column);
    auto *name = new GroupNameField(text("group_name"), {}, QStringLiteral("new-group-name"));
    auto *description = new GroupDescriptionField(text("group_description"), {}, QStringLiteral("new-group-description"), 1, 4);
    auto *fields = new QWidget;
    auto *fieldColumn = new QVBoxLayout(fields);
    fieldColumn->setContentsMargins(16, 16, 16, 0);
    fieldColumn->setSpacing(8);
    fieldColumn->addWidget(name);
    fieldColumn->addWidget(description);
    column->addWidget(fields);
    QLabel *section = plainTextLabel(text("select_members"), TextStyle::labelLarge, ColorRole::onSurface);
    section->setContentsMargins(16, 8, 16, 8);
    section->setAccessibleName(section->text());
    column->addWidget(section);
    _picker = new ContactPicker([this](qint64 id, bool on) { tick(id, on); }, QStringLiteral("no_contacts"));
    column->addWidget(_picker);
    column->addStretch(1);
    connect(name, &GroupNameField::edited, this, [this](const QString &now) {
        _name = now;
        follow();
    });
    connect(description, &GroupDescriptionField::edited, this, [this](const QString &now) { _description = now; });

    // The button floats over the list, in a holder of its own; the list ends
    // with 80 free pixels so that it covers nothing.
    _floating = new QWidget(this);
    auto *floating = new QVBoxLayout(_floating);
    floating->setContentsMargins(0, 0, 0, 0);
    _createButton = new KitButton(text("create"), KitButton::Style::filled);
    floating->addWidget(_createButton);
    _createButton->setObjectName(QStringLiteral("new-group-create"));
    _createButton->setLeadingIcon(QStringLiteral("check"));
    connect(_createButton, &QAbstractButton::clicked, this, [this] {
        // Asked again at the click, whatever state the button was last given.
        if (canCreate())
            runDetached(_create(), lcNewGroup(), "new group: ");
    });
    connect(&state, &AppState::changed, this, [this] {
        // AppState reports other changes too; the picker is redrawn only when the sorted contacts
        // differ from those it shows.
        if (_state.sortedContacts() != _contacts)
            showPicker();
    });
    drawPhoto();
    showPicker();
    // Comes last because it uses the photo slot, the create button and its floating holder.
    follow();
}

QString NewGroupScreen::text(const char *key) const { return l10n::trLang(_state.locale(), QString::fromLatin1(key)); }

// The busy flag keeps a second group from being created while the first request is still under
// way.
bool NewGroupScreen::canCreate() const { return !_name.trimmed().isEmpty() && !_selected.isEmpty() && !_busy; }

void NewGroupScreen::drawPhoto() {
    empty(_photoSlot);
    AvatarSpec fallback;
    fallback.name = _name.trimmed();
    fallback.radius = GroupPhotoButton::kRadius;
    fallback.group = true;
    // The initials avatar is handed over as the fallback; GroupPhotoButton deletes it when the
    // bytes give a picture.
    _photoSlot->addWidget(new GroupPhotoButton(_photoBytes, new Avatar(fallback),
                                               [this] { runDetached(_pickGroupPhoto(), lcNewGroup(), "group photo: "); },
                                               text("change_photo")));
}

void NewGroupScreen::showPicker() {
    _contacts = _state.sortedContacts();
    // The set only tells the picker which rows are ticked; the order of ticking stays in
    // _selected.
    _picker->showContacts(_contacts, QSet<qint64>(_selected.begin(), _selected.end()));
}

void NewGroupScreen::tick(qint64 userId, bool on) {
    // Removing first keeps each id at most once, even if the same tick is reported twice. With 4
    // and 7 selected, ticking 4 again gives 7, 4.
    _selected.removeAll(userId);
    if (on)
        _selected.append(userId);
    showPicker();
    follow();
}

// The parts that follow the texts and the selection: the initials and the create button.
void NewGroupScreen::follow() {
    _createButton->setEnabled(canCreate());
    // A chosen photo hides the initials, so a new name needs no redraw then.
    if (_photoBytes.isEmpty()) {
        const auto avatars = _photoSlot->parentWidget()->findChildren<Avatar *>();
        // Compared trimmed, so a space typed after the name does not rebuild the picture.
        if (avatars.isEmpty() || avatars.first()->spec().name != _name.trimmed())
            drawPhoto();
    }
    placeCreate();
}

void NewGroupScreen::resizeEvent(QResizeEvent *event) {
    AccountPage::resizeEvent(event);
    placeCreate();
}

void NewGroupScreen::placeCreate() {
    // The button takes its preferred width and a height of at least 56. On a page of 800 x 600, a
    // hint of 120 x 40 becomes 120 x 56 and is placed at (664, 528), 16 pixels from both edges.
    const QSize size = _createButton->sizeHint().expandedTo(QSize(0, 56));
    _createButton->setFixedSize(size);
    _floating->resize(size);
    _floating->move(width() - size.width() - 16, height() - size.height() - 16);
    // Keeps the holder above its sibling widgets, which would otherwise be able to cover it.
    _floating->raise();
}

QCoro::Task<> NewGroupScreen::_pickGroupPhoto() {
    QPointer<NewGroupScreen> self(this);
    const std::optional<OutgoingFile> photo = co_await _pickPhoto(this);
    if (!self || !photo)
        co_return;
    const QByteArray bytes = co_await photo->readAsBytes();
    if (!self)
        co_return;
    // A photo of exactly the maximum size passes. A refused or cancelled pick leaves the earlier
    // photo in place.
    if (bytes.size() > AppState::maxGroupPhotoBytes) {
        if (toolkit::SnackBarHost *host = toolkit::SnackBarHost::of(this))
            host->show({text("photo_too_large")});
        co_return;
    }
    // The file and its bytes are set together: the file goes to createGroup(), the bytes feed the
    // preview.
    _photo = photo;
    _photoBytes = bytes;
    drawPhoto();
}

QCoro::Task<> NewGroupScreen::_create() {
    QPointer<NewGroupScreen> self(this);
    // Set before the first wait, so that a second click finds canCreate() false.
    _busy = true;
    follow();
    AppState &state = _state;
    // The inputs are copied here, so edits made during the request do not reach it. The state is
    // captured instead of the page, so the call itself does not need the page alive.
    std::function<QCoro::Task<qint64>()> create = [&state, name = _name.trimmed(), ids = _selected,
                                                   description = _description, photo = _photo] {
        return state.createGroup(name, ids, description, photo);
    };
    const std::optional<qint64> id = co_await runAction<qint64>(this, create);
    if (!self)
        co_return;
    // Cleared whether or not there is an id. Without one the page stays, with its inputs kept and
    // the button usable again.
    _busy = false;
    follow();
    // Queued so that this coroutine ends before the route change can remove the page.
    if (id)
        QMetaObject::invokeMethod(_router, [router = QPointer<toolkit::Router>(_router), path = QStringLiteral("/c/%1").arg(*id)] {
            if (router)
                router->go(path);
        }, Qt::QueuedConnection);
}
