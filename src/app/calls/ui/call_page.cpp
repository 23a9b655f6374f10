/*
 * Shows a call over the whole window by building its content from scratch whenever something
 * changes. Changes of the service, theme, language or size, and clicks on cards, all go to
 * scheduleRebuild(), which queues one rebuild(). That drops cards the call has outgrown, picks the
 * card to show and makes either the group video page or a column, scrolled when the page is short.
 * Whatever must survive a rebuild lives in members: the open invitation, the confirm question and
 * the camera choice. Only a new path measure skips this and updates the content in place.
 */
#include "calls/ui/call_page.h"

#include "api/detached.h"
#include "calls/call_logging.h"
#include "calls/call_service.h"
#include "calls/group_peer.h"
#include "calls/ui/call_card.h"
#include "calls/ui/call_colors.h"
#include "calls/ui/call_group_video_page.h"
#include "calls/ui/call_invite.h"
#include "calls/ui/call_participants.h"
#include "calls/ui/call_path_details.h"
#include "calls/ui/call_round_button.h"
#include "calls/ui/call_texts.h"
#include "calls/ui/call_view_rules.h"
#include "calls/ui/elapsed_clock.h"
#include "l10n/l10n.h"
#include "seasonal/winter_elements.h"
#include "state/app_state.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"
#include "widgets/avatar.h"
#include "widgets/elided_label.h"
#include "widgets/held_button.h"
#include "widgets/level_tag.h"
#include "widgets/text_label.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

namespace {

// Recovering counts as running, so a call that recovers keeps its video question, path details and
// video button.
bool callRunning(CallPhase phase) { return phase == CallPhase::active || phase == CallPhase::recovering; }

// An icon button of the page's top row, named by its label.
QToolButton *callTopButton(const QString &key, const QString &icon, const QString &label, QWidget *parent) {
    auto *button = new QToolButton(parent);
    // The object name is also the key by which rebuild() finds the button again to give the focus
    // back, so it must stay the same from one build to the next.
    button->setObjectName(key);
    button->setAutoRaise(true);
    button->setIcon(toolkit::icon(icon, Theme::current().color(ColorRole::onSurface), 28));
    button->setIconSize(QSize(28, 28));
    button->setFixedSize(48, 48);
    button->setToolTip(label);
    button->setAccessibleName(label);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// A click handler cannot await the service's coroutine, so the task is let run on its own, with
// the prefix telling the actions apart.
void detachCallTask(QCoro::Task<> task, const char *prefix) { runDetached(std::move(task), lcCalls(), prefix); }

} // namespace

CallPage::CallPage(CallService &calls, AppState &state, QWidget *parent)
    : QWidget(parent), _calls(calls), _state(state) {
    setObjectName(QStringLiteral("call-page"));
    // Promises Qt that paintEvent() covers every pixel; a partial fill there would leave stale
    // content behind.
    setAttribute(Qt::WA_OpaquePaintEvent);
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    connect(&calls, &CallService::changed, this, &CallPage::scheduleRebuild);
    connect(&calls, &CallService::pathChanged, this, &CallPage::followPath);
    connect(toolkit::ThemeNotifier::instance(), &toolkit::ThemeNotifier::changed, this, &CallPage::scheduleRebuild);
    seasonal::WinterBlur::behindInSeason(this);
    // Built directly instead of queued: there is no old content yet whose click could still be
    // running, and the page has its content before it is first shown.
    rebuild();
}

QString CallPage::trKey(const char *key) const { return l10n::tr(locale(), QLatin1String(key)); }

void CallPage::scheduleRebuild() {
    // Queued: a change can come from a click on the content that goes.
    if (std::exchange(_rebuildPending, true))
        return;
    // Several changes within one turn lead to a single rebuild, as the flag stays set until
    // rebuild() clears it. With this as the context, the queued call is dropped if the page is
    // deleted first.
    QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
}

void CallPage::followPath() {
    // A new measure changes the indicator only: the page stays as it is.
    if (!_content || !_calls.path)
        return;
    CallPathDetails::showPathIn(*_content, *_calls.path);
}

// The order is the priority: an open invitation hides a peer's video question, which appears once
// the invitation closes. The confirm question comes last.
CallPage::Card CallPage::currentCard() const {
    if (_invite)
        return Card::invite;
    if (_calls.video() == VideoState::asked && callRunning(_calls.phase))
        return Card::asked;
    return _confirmOpen ? Card::confirm : Card::none;
}

// True for the participants layout of a group call. Any open card turns it off, so opening the
// invitation from the group video page also swaps that page for the column that can hold the card.
bool CallPage::groupMode(Card card) const {
    return _calls.call && _calls.call->group && _calls.phase != CallPhase::incoming && card == Card::none;
}

void CallPage::rebuild() {
    // Cleared before anything else, so that a change arriving during or after this build, or after
    // the early return below, can queue another one.
    _rebuildPending = false;
    // A button held down would lose its click if made anew: the page waits for its release.
    if (QAbstractButton *held = heldButton(_content)) {
        // Unique, because several changes may come while the same button is held. Qt emits
        // released before clicked, and since the rebuild is queued, the click is still delivered
        // to the old button.
        connect(held, &QAbstractButton::released, this, &CallPage::scheduleRebuild, Qt::UniqueConnection);
        return;
    }
    // The cards follow the call.
    const bool running = callRunning(_calls.phase);
    // The confirm question makes sense only before video is in play; as soon as the peer asks or
    // video starts, it is dropped.
    if (!running || _calls.video() != VideoState::none)
        _confirmOpen = false;
    // Without this, currentCard() would go on showing the invitation after the call has ended.
    if (!_calls.call || !_calls.call->group || !isLive(_calls.phase) || _calls.phase == CallPhase::incoming)
        _invite.reset();

    // The focused widget is about to be deleted, so only its object name is kept. The key stays
    // empty when the focus lies outside the content.
    const QWidget *focused = QApplication::focusWidget();
    const QString focusKey = focused && isAncestorOf(focused) ? focused->objectName() : QString();
    if (_content) {
        // Hidden at once so that old and new content never show together, but deleted later, when
        // no handler of it can still be running.
        _content->hide();
        _content->deleteLater();
    }
    _content = nullptr;
    // The builders below dereference the call without a check of their own, so nothing is built
    // without one.
    if (!_calls.call)
        return;
    const Card card = currentCard();
    // Remembered for resizeEvent(), which rebuilds only when this answer would change.
    _tall = callPageTall(height(), card != Card::none);
    if (groupMode(card) && _calls.videoShown()) {
        _content = groupVideoPage();
    } else if (QWidget *column = buildColumn(card, _tall); _tall) {
        _content = column;
    } else {
        auto *scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setFocusPolicy(Qt::NoFocus);
        scroll->setWidgetResizable(true);
        scroll->setWidget(column);
        // Both fills are switched off after setWidget(), which turns the column's on; the page's
        // own surface then shows through.
        scroll->viewport()->setAutoFillBackground(false);
        column->setAutoFillBackground(false);
        _content = scroll;
    }
    _layout->addWidget(_content);
    // At once: a layout shows a new child of a visible page only on the next turn.
    _content->show();
    // The button of that name may be missing from the new content or disabled there, in which case
    // the focus is not given back.
    if (!focusKey.isEmpty())
        if (auto *again = _content->findChild<QWidget *>(focusKey); again && again->isEnabled())
            again->setFocus(Qt::OtherFocusReason);
}

// Builds the page from top to bottom. On a tall page stretches share the spare height, one part
// above the avatar and two below the texts: of 300 spare pixels, 100 go above and 200 below. A
// short page uses fixed gaps of 20 in the same places, as it scrolls.
QWidget *CallPage::buildColumn(Card card, bool tall) {
    const CallInfo &call = *_calls.call;
    const bool group = groupMode(card);
    const QString title = _state.callTitle(call);
    const Theme &theme = Theme::current();

    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(16, 8, 16, 0);
    layout->setSpacing(0);
    const auto gap = [layout](int size) { layout->addSpacing(size); };
    layout->addWidget(topRow(group));
    if (tall)
        layout->addStretch(1);
    else
        gap(20);

    AvatarSpec spec;
    spec.name = title;
    // The condition groups as (card or group) ? 36 : 64, so the large avatar is left for a page
    // with neither a card nor the participants.
    spec.radius = card != Card::none || group ? 36 : 64;
    if (call.group) {
        spec.group = true;
        spec.conversationId = call.conversationId;
    } else {
        spec.userId = call.peerId;
    }
    auto *avatar = new Avatar(spec);
    avatar->setObjectName(QStringLiteral("call-avatar"));
    avatar->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(avatar, 0, Qt::AlignHCenter);
    gap(group ? 12 : 20);

    const QFont headline = theme.font(TextStyle::titleLarge);
    if (call.group) {
        auto *name = new ElidedLabel(title);
        name->setObjectName(QStringLiteral("call-title"));
        name->setFont(headline);
        name->setColor(theme.color(ColorRole::onSurface));
        name->setMaxLines(2);
        name->setAlignment(Qt::AlignHCenter);
        layout->addWidget(name);
    } else {
        auto *name = new NameWithTag(title, headline, call.peerId, {}, 13);
        name->setObjectName(QStringLiteral("call-title"));
        layout->addWidget(name, 0, Qt::AlignHCenter);
    }
    gap(8);
    // Full width: a long status wraps, centred.
    layout->addWidget(statusLine());

    if (group) {
        gap(20);
        QList<CallParticipantTile> tiles;
        const qint64 me = _state.me() ? _state.me()->id : 0;
        for (const qint64 id : participantOrder(me, call.participants)) {
            CallParticipantTile tile;
            tile.userId = id;
            if (id == me) {
                tile.label = trKey("call_group_you");
                const QString mine = _state.me()->displayName;
                // Without a display name of mine, the avatar takes its name from the translated
                // label.
                tile.avatarName = mine.isEmpty() ? tile.label : mine;
                tile.muted = _calls.muted;
            } else {
                tile.label = _state.memberName(call.conversationId, id);
                tile.avatarName = tile.label;
                // A listed participant may have no peer entry here. It then counts as not muted,
                // and participantLinkKey() learns of the absence through its first argument.
                const auto found = _calls.peers().find(id);
                const GroupPeer *peer = found == _calls.peers().end() ? nullptr : found->second.get();
                tile.muted = peer && peer->muted;
                if (const auto key = participantLinkKey(peer != nullptr, peer ? peer->link : std::nullopt,
                                                        peer && peer->wasConnected))
                    tile.linkText = l10n::tr(locale(), *key);
            }
            tiles.append(tile);
        }
        layout->addWidget(new CallParticipants(tiles));
    }
    // Placed only while the call runs; later measures go through followPath() without a rebuild.
    if (_calls.path && callRunning(_calls.phase)) {
        gap(12);
        layout->addWidget(new CallPathDetails(*_calls.path, false), 0, Qt::AlignHCenter);
    }
    if (_calls.notice) {
        gap(12);
        auto *notice = plainTextLabel(l10n::tr(locale(), *_calls.notice), TextStyle::bodyMedium, ColorRole::onSurface);
        notice->setObjectName(QStringLiteral("call-notice"));
        notice->setAlignment(Qt::AlignHCenter);
        layout->addWidget(notice);
    }
    if (tall)
        layout->addStretch(2);
    else
        gap(20);
    // A page 320 wide gives the card 288, one 600 wide gives 400, and one narrower than 32 gives 0
    // instead of a negative width.
    if (QWidget *shown = cardWidget(card)) {
        // At most 400 wide, within the page's margins.
        shown->setFixedWidth(std::clamp(width() - 32, 0, 400));
        layout->addWidget(shown, 0, Qt::AlignHCenter);
        gap(20);
    }
    if (_calls.phase == CallPhase::incoming && call.video) {
        auto *choice = new CallCameraChoice(trKey("call_camera_disable"));
        choice->setObjectName(QStringLiteral("call-camera-choice"));
        // Set before the signal is connected, so restoring the tick does not report back. The
        // member carries the choice over rebuilds until the answer button reads it.
        choice->setChecked(_answerNoCamera);
        connect(choice, &QAbstractButton::toggled, this, [this](bool on) { _answerNoCamera = on; });
        layout->addWidget(choice, 0, Qt::AlignHCenter);
        gap(20);
    }
    layout->addWidget(controls());
    gap(24);
    // A short page's column is at least as tall as its view: the room left goes below.
    if (!tall)
        layout->addStretch();
    return column;
}

QWidget *CallPage::groupVideoPage() {
    const CallInfo &call = *_calls.call;
    std::function<void()> addPeople;
    // In a full call the function stays empty, which is how the video page learns that nobody can
    // be added.
    if (call.participants.size() < call.max)
        addPeople = [this] {
            // An empty list means the card is open with nobody chosen; an optional without a list
            // means it is closed.
            _invite = QList<qint64>();
            scheduleRebuild();
        };
    return new CallGroupVideoPage(_calls, _state, _state.callTitle(call), std::move(addPeople));
}

QWidget *CallPage::topRow(bool group) {
    auto *row = new QWidget;
    row->setFixedHeight(48);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    // An incoming call has to be answered or declined first, so it gets no minimise button.
    if (isLive(_calls.phase) && _calls.phase != CallPhase::incoming) {
        auto *minimize = callTopButton(QStringLiteral("call-minimize"), QStringLiteral("expand_more"), trKey("call_minimize"), row);
        connect(minimize, &QAbstractButton::clicked, &_calls, &CallService::minimize);
        line->addWidget(minimize);
    }
    line->addStretch();
    // The group flag comes from groupMode(), so the add button is absent while a card is open.
    if (group && isLive(_calls.phase)) {
        auto *add = callTopButton(QStringLiteral("call-group-add"), QStringLiteral("person_add"), trKey("call_group_add"), row);
        // A full call takes nobody more: the button shows dimmed and is
        // unavailable to the pointer, the keyboard and a screen reader alike.
        if (_calls.call->participants.size() >= _calls.call->max) {
            auto *dim = new QGraphicsOpacityEffect(add);
            dim->setOpacity(0.38);
            add->setGraphicsEffect(dim);
            add->setEnabled(false);
        }
        connect(add, &QAbstractButton::clicked, this, [this] {
            _invite = QList<qint64>();
            scheduleRebuild();
        });
        line->addWidget(add);
    }
    return row;
}

QWidget *CallPage::statusLine() {
    const CallInfo &call = *_calls.call;
    // The clock case below dereferences startedAt unchecked, so callStatusLine() may choose it
    // only when told that the start time exists.
    const CallStatusLine status = callStatusLine(_calls.phase, _calls.startedAt.has_value(), call.group, call.video);
    QLabel *label = nullptr;
    switch (status.kind) {
    case CallStatusLine::Kind::clock: label = new ElapsedClock(_state.clock(), *_calls.startedAt); break;
    case CallStatusLine::Kind::ended: label = new QLabel(callEndedText(locale(), _calls)); break;
    case CallStatusLine::Kind::text: {
        l10n::Params params;
        if (status.withName)
            params.append({QStringLiteral("name"), _state.memberName(call.conversationId, call.peerId)});
        label = new QLabel(l10n::tr(locale(), status.key, params));
        break;
    }
    }
    label->setObjectName(QStringLiteral("call-status"));
    // The text can contain a member's name; as plain text, any tags in it appear as typed.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    label->setFont(Theme::current().font(TextStyle::titleMedium));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Theme::current().color(ColorRole::onSurfaceVariant));
    label->setPalette(palette);
    return label;
}

QWidget *CallPage::cardWidget(Card card) {
    const QString title = _state.callTitle(*_calls.call);
    const l10n::Params name{{QStringLiteral("name"), title}};
    switch (card) {
    case Card::none: return nullptr;
    case Card::invite: return inviteCard();
    case Card::confirm: {
        auto *shown = new CallCard(trKey("call_video_confirm"), l10n::tr(locale(), QStringLiteral("call_video_confirm_body"), name));
        shown->addChoice(QStringLiteral("call-video-switch"), trKey("call_video_switch"), CallCard::Choice::main, [this] {
            // Closed here and not on the outcome of the request, so a request that fails does not
            // leave the question standing.
            _confirmOpen = false;
            scheduleRebuild();
            detachCallTask(_calls.requestVideo(), "call: video: ");
        });
        shown->addChoice(QStringLiteral("call-card-cancel"), trKey("cancel"), CallCard::Choice::plain, [this] {
            _confirmOpen = false;
            scheduleRebuild();
        });
        return shown;
    }
    // These choices change no member of the page: the card follows the service's video state and
    // goes when that is no longer asked.
    case Card::asked: {
        auto *shown = new CallCard(trKey("call_video_confirm"), l10n::tr(locale(), QStringLiteral("call_video_asked"), name));
        shown->addChoice(QStringLiteral("call-video-accept-camera"), trKey("call_video_accept_camera"),
                         CallCard::Choice::main, [this] { detachCallTask(_calls.acceptVideo(true), "call: video: "); });
        shown->addChoice(QStringLiteral("call-video-accept-no-camera"), trKey("call_video_accept_no_camera"),
                         CallCard::Choice::plain, [this] { detachCallTask(_calls.acceptVideo(false), "call: video: "); });
        shown->addChoice(QStringLiteral("call-video-decline"), trKey("call_decline"), CallCard::Choice::danger,
                         [this] { _calls.declineVideo(); });
        return shown;
    }
    }
    return nullptr;
}

QWidget *CallPage::inviteCard() {
    const CallInfo &call = *_calls.call;
    const auto found = _state.conversations().find(call.conversationId);
    const qint64 me = _state.me() ? _state.me()->id : 0;
    // A conversation that is not loaded gives no candidates, and the card then says that there is
    // nobody to add.
    const QList<Member> candidates =
        found == _state.conversations().end() ? QList<Member>() : inviteCandidates(found->second, me, call.participants);
    // With a maximum of 8 and 3 participants, 5 places are free. The number is fixed per card, and
    // a rebuild after a change of the call renews it.
    const int freePlaces = int(call.max - call.participants.size());
    return makeInviteCard(locale(), candidates, freePlaces, *_invite, {
        .onToggle = [this, freePlaces](qint64 userId) {
            // The invitation may have been reset while this card was still waiting for its
            // rebuild.
            if (_invite)
                toggleInvitee(*_invite, userId, freePlaces);
            scheduleRebuild();
        },
        .onRing = [this] {
            // Copied out before the reset, which destroys the list.
            const QList<qint64> chosen = _invite.value_or(QList<qint64>());
            _invite.reset();
            scheduleRebuild();
            detachCallTask(_calls.inviteToGroupCall(chosen), "call: invite: ");
        },
        .onCancel = [this] {
            _invite.reset();
            scheduleRebuild();
        },
    });
}

QWidget *CallPage::controls() {
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("call-controls"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    // An ended call has nothing left to press; the empty row holds the place at the bottom of the
    // column.
    if (_calls.phase == CallPhase::ended) {
        row->setFixedHeight(96);
        return row;
    }
    const Theme &theme = Theme::current();
    QList<QWidget *> buttons;
    // Makes a button and collects it for the layout at the end. The helpers capture locals by
    // reference and must not outlive this function, so the click actions handed to them capture
    // only the page.
    const auto add = [&](const QString &key, const QString &icon, const char *label, QColor fill, QColor ink,
                         std::function<void()> action) {
        auto *button = new CallRoundButton(icon, trKey(label), fill, ink, row);
        button->setObjectName(key);
        connect(button, &QAbstractButton::clicked, this, std::move(action));
        buttons.append(button);
        return button;
    };
    const QColor plain = theme.color(ColorRole::surfaceContainerHighest);
    const QColor onPlain = theme.color(ColorRole::onSurface);
    const auto hangup = [&](const QString &key, const char *label) {
        add(key, QStringLiteral("call_end"), label, callColors::danger, Qt::white,
            [this] { detachCallTask(_calls.hangup(), "call: hang up: "); });
    };
    const auto mute = [&] {
        // Read once for icon, label and colours, which therefore agree with each other until the
        // next rebuild.
        const bool muted = _calls.muted;
        add(QStringLiteral("call-mute"), muted ? QStringLiteral("mic_off") : QStringLiteral("mic"),
            muted ? "call_unmute" : "call_mute", muted ? theme.color(ColorRole::inverseSurface) : plain,
            muted ? theme.color(ColorRole::inverseOnSurface) : onPlain, [this] { _calls.toggleMute(); });
    };
    const CallInfo &call = *_calls.call;
    if (_calls.phase == CallPhase::incoming) {
        // Declining is the same hang-up, only under another key and label.
        hangup(QStringLiteral("call-decline"), "call_decline");
        add(QStringLiteral("call-answer"), call.video ? QStringLiteral("videocam") : QStringLiteral("call"), "call_answer",
            callColors::accept, Qt::white,
            [this] { detachCallTask(_calls.accept(!_answerNoCamera), "call: answer: "); });
    } else if (call.group) {
        mute();
        add(QStringLiteral("call-camera"), QStringLiteral("videocam"), "call_camera_enable", plain, onPlain,
            [this] { detachCallTask(_calls.toggleCamera(), "call: camera: "); });
        hangup(QStringLiteral("call-hangup"), "call_hangup");
    } else {
        mute();
        if (callRunning(_calls.phase)) {
            // An empty peerHello dims the button, as does video that is already asked for or
            // running.
            const bool enabled = _calls.video() == VideoState::none && _calls.peerHello.has_value();
            auto *video = add(QStringLiteral("call-video"), QStringLiteral("videocam"), "call_video", plain, onPlain, [this] {
                // Compares the value inside the optional, and an empty one is not equal to false;
                // writing !peerHello would test for emptiness instead. False sends the request at
                // once, otherwise the confirm card comes first. It is read at the click, not at
                // the build.
                if (_calls.peerHello == false) {
                    detachCallTask(_calls.requestVideo(), "call: video: ");
                    return;
                }
                _confirmOpen = true;
                scheduleRebuild();
            });
            video->setDimmed(!enabled);
        }
        hangup(QStringLiteral("call-hangup"), "call_hangup");
    }
    // One stretch before, between and after the buttons spreads them evenly: three buttons stand
    // between four equal gaps.
    line->addStretch();
    for (QWidget *button : buttons) {
        line->addWidget(button);
        line->addStretch();
    }
    return row;
}

void CallPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (!_calls.call)
        return;
    // Other size changes are left to the layouts, which spares a rebuild at each step while the
    // window is dragged.
    const bool withCard = currentCard() != Card::none;
    // A card takes its width from the page.
    if (callPageTall(height(), withCard) != _tall || (withCard && event->size().width() != event->oldSize().width()))
        scheduleRebuild();
}

// The texts are translated while the content is built, so a new language needs a new build.
void CallPage::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LocaleChange)
        scheduleRebuild();
    QWidget::changeEvent(event);
}

void CallPage::paintEvent(QPaintEvent *) { QPainter(this).fillRect(rect(), Theme::current().color(ColorRole::surface)); }
