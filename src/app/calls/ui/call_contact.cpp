/*
 * Starts one-to-one calls from a widget, either directly or through a bottom sheet. Each route
 * ends in callContact, which makes sure that there is a conversation and then asks the call
 * service to start the call. The sheets and buttons only settle the user and the choice of voice
 * or video. Since every wait may outlast the widget that asked, `context` is held in a QPointer
 * and checked again before a call is started from it. `state` is held by reference and must
 * outlive the tasks and the buttons.
 */
#include "calls/ui/call_contact.h"

#include "calls/call_service.h"
#include "calls/ui/call_button.h"
#include "calls/ui/call_journal.h"
#include "l10n/l10n.h"
#include "screens/contacts/person_row.h"
#include "screens/home/chat_text.h"
#include "state/app_state.h"
#include "toolkit/overlay_host.h"
#include "toolkit/theme.h"
#include "widgets/common.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

QCoro::Task<> callContact(QWidget *context, AppState &state, qint64 userId, bool video) {
    QPointer<QWidget> asked(context);
    std::optional<qint64> conversationId;
    // A known direct conversation is used without waiting. Otherwise openDirect runs through the
    // action runner, and an empty result leaves `conversationId` empty, which ends the function
    // below.
    if (const std::optional<Conversation> direct = state.directWith(userId)) {
        conversationId = direct->id;
    } else {
        const std::function<QCoro::Task<qint64>()> open = [&state, userId] { return state.openDirect(userId); };
        conversationId = co_await runAction<qint64>(context, open);
    }
    // The service is fetched after the possible wait, so the pointer is the one valid now and not
    // one from before the conversation was opened.
    CallService *calls = state.calls();
    if (!conversationId || !asked || !calls)
        co_return;
    // `start` is a local of this coroutine, so it stays alive in the coroutine's frame while
    // runAction is awaited. The id is copied out of the optional, which was checked just above.
    const std::function<QCoro::Task<>()> start = [calls, id = *conversationId, userId, video] {
        return calls->startCall(id, userId, video);
    };
    co_await runAction(context, start);
}

namespace {

QLabel *sheetTitle(const QString &text) {
    const Theme &theme = Theme::current();
    auto *title = new QLabel(text);
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    title->setFont(theme.font(TextStyle::titleMedium));
    title->setAccessibleName(text);
    QPalette palette = title->palette();
    palette.setColor(QPalette::WindowText, theme.color(ColorRole::onSurface));
    title->setPalette(palette);
    title->setContentsMargins(16, 20, 16, 8);
    return title;
}

} // namespace

QCoro::Task<> chooseCallKind(QWidget *context, AppState &state, qint64 userId, QString name) {
    toolkit::OverlayHost *host = toolkit::OverlayHost::of(context);
    if (!host)
        co_return;
    QPointer<QWidget> asked(context);
    auto *sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("call-kind-sheet"));
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(0);
    column->addWidget(sheetTitle(name));
    QWidget *voice = iconMenuItem(sheet, false, QStringLiteral("call"), trIn(context, QStringLiteral("call_start")));
    voice->setObjectName(QStringLiteral("call-kind-voice"));
    QWidget *video =
        iconMenuItem(sheet, true, QStringLiteral("videocam"), trIn(context, QStringLiteral("call_start_video")));
    video->setObjectName(QStringLiteral("call-kind-video"));
    column->addWidget(voice);
    column->addWidget(video);
    toolkit::OverlayHost::Options options;
    options.kind = toolkit::OverlayHost::Kind::sheet;
    const std::optional<QVariant> picked = co_await host->show(sheet, options);
    // An invalid QVariant would read as false in toBool(), and false means voice, so without the
    // isValid() test a sheet closed without a choice would place a voice call.
    if (!picked || !picked->isValid() || !asked)
        co_return;
    co_await callContact(asked, state, userId, picked->toBool());
}

// Whether the user can be called is asked once, while the button is built. If not, both actions
// stay empty and the CallButton comes out disabled; a later change needs a new button.
QWidget *personCallButton(QWidget *context, AppState &state, qint64 userId, std::function<void()> before) {
    CallButton::Options options{.voiceLabel = trIn(context, QStringLiteral("call_start")),
                                .videoLabel = trIn(context, QStringLiteral("call_start_video")),
                                .tooltip = trIn(context, QStringLiteral("calls_new")),
                                .color = Theme::current().color(ColorRole::primary)};
    if (canCallUser(state, userId)) {
        const auto call = [context = QPointer<QWidget>(context), &state, userId, before](bool video) {
            if (before)
                before();
            // Tested only after `before` has run, because that callback may close widgets, and the
            // button itself can outlive `context`. The click handler cannot await, so the task is
            // detached.
            if (context)
                state.detach(callContact(context, state, userId, video), "call: contact: ");
        };
        options.voice = [call] { call(false); };
        options.video = [call] { call(true); };
    }
    auto *button = new CallButton(std::move(options));
    button->control()->setObjectName(QStringLiteral("call-%1").arg(userId));
    return button;
}

QCoro::Task<> pickCallContact(QWidget *context, AppState &state) {
    toolkit::OverlayHost *host = toolkit::OverlayHost::of(context);
    if (!host)
        co_return;
    auto *sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("calls-pick-sheet"));
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(0);
    column->addWidget(sheetTitle(trIn(context, QStringLiteral("calls_pick"))));
    QList<UserInfo> callable;
    for (const UserInfo &contact : state.sortedContacts())
        if (canCallUser(state, contact.id))
            callable << contact;
    // The list is already filtered, so the note also appears when there are contacts but none of
    // them can be called.
    if (callable.isEmpty()) {
        QLabel *none = listNote(trIn(context, QStringLiteral("no_contacts")));
        none->setObjectName(QStringLiteral("calls-pick-empty"));
        column->addWidget(none);
    }
    // Each row's button keeps a copy of closeSheet. The guarded pointer turns it into a no-op once
    // the sheet has been deleted.
    const QPointer<QWidget> sheetGuard(sheet);
    const auto closeSheet = [sheetGuard] {
        if (sheetGuard)
            toolkit::OverlayHost::finish(sheetGuard, QVariant());
    };
    for (const UserInfo &contact : callable) {
        PersonRow::Spec spec;
        spec.user = contact;
        spec.line = QStringLiteral("@") + contact.username;
        spec.onlineMark = true;
        auto *row = new PersonRow(std::move(spec));
        row->setObjectName(QStringLiteral("calls-pick-%1").arg(contact.id));
        row->setFocusPolicy(Qt::NoFocus);
        // The button gets `context` and not the sheet: closeSheet runs before the call is placed,
        // so a call tied to the sheet could lose its widget at that moment.
        row->addTrailing(personCallButton(context, state, contact.id, closeSheet));
        column->addWidget(row);
    }
    toolkit::OverlayHost::Options options;
    options.kind = toolkit::OverlayHost::Kind::sheet;
    options.sheetDrag = toolkit::OverlayHost::Options::SheetDrag{.open = 60, .least = 25, .most = 92};
    // The result is not needed, since the call is started by the row's button and not by what the
    // sheet returns.
    co_await host->show(sheet, options);
}
