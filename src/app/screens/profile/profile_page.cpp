/*
 * Shows another user's profile as a page above the window and keeps it current. The page draws
 * first from the contact record if there is one, while load() fetches the full record. State
 * changes and the end of loading both lead to rebuild(), which works out the facts anew and
 * replaces the whole content only if something visible differs. The widgets hold no data of their
 * own: everything shown comes from _facts, and clicks start coroutines through runDetachedHere,
 * which may outlive the page.
 */
#include "screens/profile/profile_page.h"

#include "api/detached.h"
#include "screens/auth/form_parts.h"
#include "screens/encryption/user_verification_page.h"
#include "screens/home/chat_text.h"
#include "screens/media/photo_viewer.h"
#include "screens/profile/profile_parts.h"
#include "state/app_state.h"
#include "state/app_state_logging.h"
#include "toolkit/overlay_host.h"
#include "toolkit/router.h"
#include "toolkit/theme.h"
#include "widgets/avatar.h"
#include "widgets/buttons.h"
#include "widgets/common.h"
#include "widgets/formatters.h"
#include "widgets/level_tag.h"
#include "widgets/settings_page.h"
#include "widgets/text_label.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

namespace {

constexpr int contentWidth = 560;

// The centred progress ring or error text while the page has no record.
QWidget *waiting(const std::optional<QString> &error) {
    // Equal stretches above and below keep the ring or the text in the vertical middle.
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->addStretch();
    if (error) {
        QLabel *text = plainTextLabel(*error, TextStyle::bodyLarge, ColorRole::onSurfaceVariant);
        text->setObjectName(QStringLiteral("profile-error"));
        text->setAlignment(Qt::AlignCenter);
        column->addWidget(text);
    } else {
        auto *ring = new ProgressRing(Theme::current().color(ColorRole::primary));
        ring->setObjectName(QStringLiteral("profile-loading"));
        column->addWidget(ring, 0, Qt::AlignCenter);
    }
    column->addStretch();
    return box;
}

} // namespace

QCoro::Task<> showUserProfile(QWidget *context, AppState &state, toolkit::Router *router, qint64 userId,
                              bool fromChat) {
    // One's own profile is the settings page, so this user id never gets a ProfilePage here.
    if (state.me() && state.me()->id == userId) {
        if (router)
            router->go(QStringLiteral("/settings"));
        co_return;
    }
    // The page needs an overlay host to show it; without a context or a host the call ends before
    // anything is created.
    toolkit::OverlayHost *host = context ? toolkit::OverlayHost::of(context) : nullptr;
    if (!host)
        co_return;
    auto *page = new ProfilePage(state, router, userId, fromChat);
    // A plain child widget paints no background, so without this the window below would show
    // through.
    page->setAutoFillBackground(true);
    const toolkit::OverlayHost::Options options{toolkit::OverlayHost::Kind::page, {}, nullptr};
    co_await host->show(page, options);
}

// The order matters: _title and _scroll must exist before rebuild() uses them, and the contact
// record is taken first so that the first build can already show content. Loading starts last.
ProfilePage::ProfilePage(AppState &state, toolkit::Router *router, qint64 userId, bool fromChat, QWidget *parent)
    : QWidget(parent), _state(state), _router(router), _userId(userId), _fromChat(fromChat) {
    setObjectName(QStringLiteral("profile-page"));
    _title = plainTextLabel(QString(), TextStyle::titleLarge, ColorRole::onSurface);
    _title->setObjectName(QStringLiteral("profile-title"));
    _scroll = new QScrollArea;
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the page's own background show behind the rows.
    _scroll->viewport()->setAutoFillBackground(false);
    auto *frame = new SettingsScaffold(_title, _scroll);
    frame->showBack([this] { toolkit::OverlayHost::finish(this, {}); });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);

    // A contact shows at once from the contact record.
    if (const auto found = state.contacts().find(userId); found != state.contacts().end())
        _user = found->second;
    // With `this` as receiver, Qt drops the connection when the page is destroyed.
    connect(&state, &AppState::changed, this, &ProfilePage::rebuild);
    rebuild();
    runDetachedHere(load());
}

// Starts a task nobody waits for, with the log category and prefix of this page. Such a task can
// still be running after the page closes, so the coroutines that use the page after a wait hold a
// QPointer to it.
void ProfilePage::runDetachedHere(QCoro::Task<> task) { runDetached(std::move(task), lcState(), "profile: "); }

// Fetches the full record once and builds the page from it. State and user id are copied to locals
// first, and after the wait no member is touched until `self` has been checked.
QCoro::Task<> ProfilePage::load() {
    QPointer<ProfilePage> self(this);
    AppState &state = _state;
    const qint64 userId = _userId;
    std::optional<UserInfo> loaded;
    std::optional<QString> error;
    try {
        loaded = co_await state.loadUser(userId);
    } catch (const std::exception &failure) {
        // The message needs the page's locale, so it is made only while the page exists.
        if (self)
            error = l10n::trError(self->locale(), failure);
    }
    if (!self)
        co_return;
    // A failure leaves _user alone: a contact stays visible from the contact record, and the error
    // text appears only when there is no record at all.
    if (loaded)
        _user = loaded;
    else
        _error = error;
    rebuild();
}

// Runs on every state change, so it first compares a string of everything visible with the last
// one and returns if they match. Besides the facts, that string covers what they lack: whether a
// record exists, the error, the wallpaper, the language and the dark or light theme. Anything new
// on the page that depends on another source must be added to it.
void ProfilePage::rebuild() {
    // Shown above the window, the page does not inherit the root view's locale: it
    // speaks the interface language itself.
    if (const QLocale language(_state.locale()); locale().name() != language.name())
        setLocale(language);
    _facts = ProfileFacts::of(_state, _userId, _user, _state.clock().now());
    // Only a change of what the page shows builds it again.
    const QString shown = QStringList{_facts.signature(), _user ? QStringLiteral("user") : QString(), _error.value_or(QString()),
                                      _state.shownWallpaper(), locale().name(),
                                      Theme::current().dark() ? QStringLiteral("dark") : QStringLiteral("light")}
                              .join(QLatin1Char('#'));
    if (shown == _shown)
        return;
    // Stored before building, so a later call with the same facts stops at the comparison.
    _shown = shown;
    _title->setText(trIn(this, _facts.contact ? QStringLiteral("contact_info") : QStringLiteral("profile")));
    // The reader keeps the place and the control they were on.
    const QWidget *now = QApplication::focusWidget();
    // Focus and scroll position must be read before setWidget, which destroys the old content. The
    // focused control is remembered by object name, as its pointer will be gone; controls
    // therefore need names that stay the same between builds.
    const QString focused = now && _scroll->isAncestorOf(now) ? now->objectName() : QString();
    const int scrolled = _scroll->verticalScrollBar()->value();
    if (!_user) {
        // Without a record there are no rows to build, so the ring or the error takes the whole
        // area.
        _scroll->setWidget(waiting(_error));
        return;
    }
    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("profile-column"));
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 8, 0, 32);
    layout->setSpacing(0);
    layout->addWidget(header());
    for (QWidget *row : rows())
        layout->addWidget(row);
    layout->addStretch(1);
    auto *body = new PageBody(column, contentWidth);
    body->setAutoFillBackground(false);
    _scroll->setWidget(body);
    _scroll->verticalScrollBar()->setValue(scrolled);
    // The control may have no counterpart now, for example a row whose condition ended; then focus
    // is not restored.
    if (!focused.isEmpty())
        if (auto *again = column->findChild<QWidget *>(focused))
            again->setFocus();
}

QWidget *ProfilePage::header() {
    const Theme &theme = Theme::current();
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);

    AvatarSpec spec;
    spec.name = _facts.name;
    spec.radius = 64;
    spec.userId = _userId;
    spec.avatarVersion = _facts.avatarVersion;
    // Presence is set only for contacts; for others the avatar's field keeps its default.
    if (_facts.contact && _facts.online)
        spec.online = true;
    spec.ephemeral = _facts.direct && _facts.ephemeralSeconds > 0;
    // Version 0 gets no tap handler. The version and name are copied into the handler, so it opens
    // the photo this avatar was built for.
    if (_facts.avatarVersion >= 1)
        spec.onTap = [this, version = _facts.avatarVersion, name = _facts.name] {
            runDetachedHere(showProfilePhoto(this, _state, _userId, version, name));
        };
    auto *avatar = new Avatar(spec);
    avatar->setObjectName(QStringLiteral("profile-avatar"));
    column->addWidget(avatar, 0, Qt::AlignHCenter);

    QFont headline = theme.font(TextStyle::titleLarge);
    headline.setPixelSize(24);
    auto *name = new NameWithTag(_facts.name, headline, _userId, _facts.badge, 13);
    name->setObjectName(QStringLiteral("profile-name"));
    column->addWidget(name, 0, Qt::AlignHCenter);
    if (_facts.badge == QLatin1String("team")) {
        QLabel *team = plainTextLabel(trIn(this, QStringLiteral("badge_team_profile")), TextStyle::bodySmall,
                                      ColorRole::onSurfaceVariant);
        team->setObjectName(QStringLiteral("profile-badge"));
        team->setAlignment(Qt::AlignCenter);
        column->addWidget(team);
    }
    // Left out when the contact's keys have changed, so a verification state is not shown beside
    // changed keys.
    if (_facts.encryptionReady && _facts.contact && !_facts.keysChanged)
        column->addWidget(verifiedLine(), 0, Qt::AlignHCenter);
    QLabel *handle = plainTextLabel(QStringLiteral("@") + _facts.username, TextStyle::bodyMedium,
                                    ColorRole::onSurfaceVariant);
    handle->setObjectName(QStringLiteral("profile-handle"));
    handle->setAlignment(Qt::AlignCenter);
    column->addWidget(handle);
    // Being online wins over a last-seen time. When offline, this condition guarantees that
    // lastSeen is set before it is dereferenced below.
    if (_facts.contact && (_facts.online || _facts.lastSeen)) {
        const QString text = _facts.online ? trIn(this, QStringLiteral("online"))
                                           : trIn(this, QStringLiteral("last_seen"),
                                                  {{QStringLiteral("when"),
                                                    formatRelative(locale(), *_facts.lastSeen, _state.clock().now())}});
        column->addWidget(new PresenceLine(_facts.online, text), 0, Qt::AlignHCenter);
    }
    // Null means the user is blocked and not a contact; then the header has no action area.
    if (QWidget *actions = actionArea())
        column->addWidget(actions, 0, Qt::AlignHCenter);
    return box;
}

// The line is also a button: a click opens the verification page for this user, with the name read
// at that moment.
QWidget *ProfilePage::verifiedLine() {
    auto *line = new VerifiedLine(_facts.verified, trIn(this, _facts.verified ? QStringLiteral("contact_verified")
                                                                             : QStringLiteral("contact_not_verified")));
    connect(line, &QAbstractButton::clicked, this, [this] {
        runDetachedHere(openUserVerification(this, _state, _userId, _facts.name));
    });
    return line;
}

// Builds what profileActions() chose. All cases but `buttons` return from the switch; that one
// leaves it and builds the row below.
QWidget *ProfilePage::actionArea() {
    switch (profileActions(_facts)) {
    case ProfileActions::none:
        return nullptr;
    case ProfileActions::requestSent:
        return new RequestSentChip(trIn(this, QStringLiteral("request_sent")));
    case ProfileActions::addContact: {
        auto *add = new KitButton(trIn(this, QStringLiteral("add_contact")), KitButton::Style::filled);
        add->setObjectName(QStringLiteral("profile-add-contact"));
        add->setLeadingIcon(QStringLiteral("person_add"));
        connect(add, &QAbstractButton::clicked, this, [this] { runDetachedHere(addContact()); });
        return add;
    }
    case ProfileActions::buttons:
        break;
    }
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 8, 0, 0);
    line->setSpacing(8);
    struct Button {
        QString icon;
        QString label;
        bool enabled;
        std::function<QCoro::Task<>()> run;
    };
    // A table from control key to content, while profileButtons() decides which keys appear and in
    // what order. Calls are disabled unless the user is a contact with no block on either side;
    // chat and search stay enabled.
    const QHash<QString, Button> buttons{
        {QStringLiteral("profile-chat"), {QStringLiteral("chat_bubble_outline"), QStringLiteral("profile_action_chat"), true,
                                          [this] { return openChat(); }}},
        {QStringLiteral("profile-call"), {QStringLiteral("call"), QStringLiteral("profile_action_call"), _facts.callable(),
                                          [this] { return call(false); }}},
        {QStringLiteral("profile-video"), {QStringLiteral("videocam"), QStringLiteral("profile_action_video"),
                                           _facts.callable(), [this] { return call(true); }}},
        {QStringLiteral("profile-search"), {QStringLiteral("search"), QStringLiteral("profile_action_search"), true,
                                            [this] { return search(); }}},
    };
    for (const QString &key : profileButtons(_fromChat)) {
        // Reading a const QHash with an absent key yields a default value rather than an error, so
        // a key missing from the table would give a blank button.
        const Button &spec = buttons[key];
        auto *button = new ProfileActionButton(spec.icon, trIn(this, spec.label));
        button->setObjectName(key);
        button->setEnabled(spec.enabled);
        // The action is copied out of the table, which is gone when this method returns, long
        // before a click.
        connect(button, &QAbstractButton::clicked, this, [this, run = spec.run] { runDetachedHere(run()); });
        line->addWidget(button);
    }
    return row;
}
