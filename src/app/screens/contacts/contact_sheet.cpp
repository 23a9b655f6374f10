/*
 * Shows a bottom sheet for one contact and carries out what was picked in it. The sheet answers
 * with a short string: the head finishes it with "open", and the menu items carry the keys of a
 * small table. showContactSheet is a coroutine that waits for that answer and then hands over to
 * the profile, chat, removal or block helper. Because the page behind the sheet can go away during
 * any wait, the context is checked again before it is used.
 */
#include "screens/contacts/contact_sheet.h"

#include "screens/contacts/contacts_tabs.h"
#include "screens/home/chat_privacy_actions.h"
#include "screens/home/chat_text.h"
#include "screens/profile/profile_page.h"
#include "state/app_state.h"
#include "toolkit/focus_ring.h"
#include "toolkit/overlay_host.h"
#include "toolkit/theme.h"
#include "widgets/avatar.h"
#include "widgets/common.h"
#include "widgets/elided_label.h"
#include "widgets/level_tag.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

namespace {

// The sheet's head: the contact's avatar, name and handle; a tap answers
// "open" (the profile).
class ContactSheetPreview : public QAbstractButton {
public:
    // Lays out avatar, name and handle as child widgets of one button, so that the whole head acts
    // as a single target for mouse, keyboard and screen readers.
    explicit ContactSheetPreview(const UserInfo &user) {
        const Theme &theme = Theme::current();
        setObjectName(QStringLiteral("contact-sheet-open"));
        setAccessibleName(user.displayName + QStringLiteral(", @") + user.username);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(20, 8, 20, 8);
        row->setSpacing(14);
        AvatarSpec spec;
        spec.name = user.displayName;
        spec.radius = 30;
        spec.userId = user.id;
        spec.avatarVersion = user.avatarVersion;
        if (user.online == true)
            spec.online = true;
        row->addWidget(new Avatar(spec, this));
        auto *texts = new QVBoxLayout;
        QFont nameFont = theme.font(TextStyle::titleMedium);
        nameFont.setPixelSize(17);
        nameFont.setWeight(QFont::DemiBold);
        texts->addWidget(new NameWithTag(user.displayName, nameFont, user.id, user.badge, 11, this));
        auto *handle = new ElidedLabel(QLatin1Char('@') + user.username, this);
        handle->setFont(theme.font(TextStyle::bodySmall));
        handle->setColor(theme.color(ColorRole::onSurfaceVariant));
        texts->addWidget(handle);
        row->addLayout(texts, 1);
        // Lets clicks on the avatar and labels fall through to the button itself. It has to come
        // after all the parts are added, since findChildren sees only those that exist by then.
        for (QWidget *part : findChildren<QWidget *>())
            part->setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(this, &QAbstractButton::clicked, this,
                [this] { toolkit::OverlayHost::finish(this, QStringLiteral("open")); });
    }
    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    // QAbstractButton leaves painting to its subclasses. The children draw the content, so only
    // the focus ring is left to paint here, inset by 4 and 2 pixels from the edges.
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath outline;
        outline.addRoundedRect(QRectF(rect()).adjusted(4, 2, -4, -2), 12, 12);
        toolkit::paintFocusRing(painter, *this, outline);
    }
};

}  // namespace

// The user is taken by value because the coroutine outlives the call that started it; the state
// and router are not copied and must live until it ends.
QCoro::Task<> showContactSheet(QWidget *context, AppState &state, toolkit::Router *router, UserInfo user) {
    toolkit::OverlayHost *host = toolkit::OverlayHost::of(context);
    if (!host)
        co_return;
    // Tracks the calling widget across the waits below and turns null when it is destroyed.
    QPointer<QWidget> guard(context);
    const l10n::Params named{{QStringLiteral("name"), user.displayName}};
    auto *sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("contact-sheet"));
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(0);
    column->addWidget(new ContactSheetPreview(user));
    column->addSpacing(8);
    // Each key serves twice: it ends the item's object name, as in "contact-sheet-remove", and it
    // is the answer compared after the sheet closes. A new entry therefore needs a matching branch
    // below.
    const struct {
        const char *key;
        const char *icon;
        QString label;
        bool danger;
    } entries[] = {
        {"message", "chat_bubble_outline", trIn(context, QStringLiteral("contact_write")), false},
        {"remove", "person_remove", trIn(context, QStringLiteral("contacts_remove")), false},
        {"block", "block", trIn(context, QStringLiteral("block_name"), named), true},
    };
    for (const auto &entry : entries) {
        QWidget *item = iconMenuItem(context, QString::fromLatin1(entry.key), QString::fromLatin1(entry.icon), entry.label,
                                     entry.danger);
        item->setObjectName(QStringLiteral("contact-sheet-") + QString::fromLatin1(entry.key));
        column->addWidget(item);
    }
    const toolkit::OverlayHost::Options options{toolkit::OverlayHost::Kind::sheet, {}, context};
    const std::optional<QVariant> chosen = co_await host->show(sheet, options);
    // Without an answer there is nothing to do, and without the context there is no widget to run
    // the action from.
    if (!chosen || !guard)
        co_return;
    const QString action = chosen->toString();
    if (action == QLatin1String("open")) {
        co_await showUserProfile(context, state, router, user.id);
    } else if (action == QLatin1String("message")) {
        co_await openChatWith(context, state, router, user.id);
    } else if (action == QLatin1String("remove")) {
        const QString question = trIn(context, QStringLiteral("remove_contact_confirm"), named);
        const bool confirmed =
            co_await confirmDialog(context, question, trIn(context, QStringLiteral("contacts_remove")), true);
        // The dialog was another wait, so the earlier check of the guard no longer holds.
        if (!confirmed || !guard)
            co_return;
        // Captures the id by value and the state by reference, and nothing of the context widget.
        // The function object stays in this coroutine's frame while runAction is awaited.
        const std::function<QCoro::Task<>()> remove = [&state, id = user.id] { return state.removeContact(id); };
        co_await runAction(context, remove);
    } else if (action == QLatin1String("block")) {
        // No question is asked at this point; the same helper serves the unblock button of the
        // blocked section.
        co_await toggleBlock(context, state, user.id, user.displayName);
    }
}
