/*
 * Decides who may delete a message and runs the two message flows that need an overlay: the delete
 * dialog and the forward screen. Both flows are coroutines that find the overlay host from the
 * context widget, wait for the answer and then act on it. The view may disappear during that wait,
 * so they take the message by value, copy the locale beforehand and watch the context through a
 * guarded pointer. Without an overlay host they end at once, with false or an empty list.
 */
#include "screens/messages/message_actions.h"

#include "l10n/l10n.h"
#include "screens/messages/forward_screen.h"
#include "state/app_state.h"
#include "toolkit/overlay_host.h"
#include "toolkit/snack_bar_host.h"
#include "toolkit/theme.h"
#include "widgets/buttons.h"
#include "widgets/common.h"
#include "widgets/text_label.h"

#include <QPointer>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <chrono>

using namespace std::chrono_literals;
using toolkit::ColorRole;
using toolkit::OverlayHost;
using toolkit::TextStyle;
using toolkit::Theme;

bool canDeleteMessage(const AppState &state, const Message &message) {
    const auto found = state.conversations().find(message.conversationId);
    if (found == state.conversations().end() || !state.me())
        return false;
    const qint64 me = state.me()->id;
    // A message without a sender never equals the user's id, so it goes on to the role check
    // below.
    if (message.senderId == me)
        return true;
    if (!found->second.isGroup())
        return false;
    // A user who isn't in the member list, or whose role is empty, counts as a plain member and so
    // may not delete another's message.
    const std::optional<Member> mine = found->second.member(me);
    const QString role = mine && !mine->role.isEmpty() ? mine->role : QStringLiteral("member");
    return role == QLatin1String("owner") || role == QLatin1String("admin");
}

bool offersDeleteForEveryone(const AppState &state, const Message &message) {
    return message.id > 0 && !message.isDeleted() && !message.isSystem() && message.sendState == SendState::sent &&
           canDeleteMessage(state, message);
}

namespace {

// A line of the delete dialog: a text button at its right end.
QLayout *choiceButton(const QLocale &locale, const QString &key, const QString &answer, bool danger) {
    // The button is created without a parent; it gets one when the returned layout is added to the
    // dialog's column. An empty answer stands for cancelling and gives the object name
    // "delete-cancel".
    auto *button = new KitButton(l10n::tr(locale, key), KitButton::Style::text);
    button->setObjectName(QStringLiteral("delete-") + (answer.isEmpty() ? QStringLiteral("cancel") : answer));
    if (danger)
        button->setAccent(Theme::current().color(ColorRole::error));
    QObject::connect(button, &QAbstractButton::clicked, button, [button, answer] { OverlayHost::finish(button, answer); });
    auto *line = new QHBoxLayout;
    line->addStretch();
    line->addWidget(button);
    return line;
}

} // namespace

QCoro::Task<bool> deleteMessageDialog(QWidget *context, AppState &state, Message message) {
    OverlayHost *host = OverlayHost::of(context);
    if (!host)
        co_return false;
    QPointer<QWidget> guard(context);
    const QLocale locale = context->locale();
    // Settled before the dialog opens and not computed again, so the choices stay the same while
    // it is shown.
    const bool everyone = offersDeleteForEveryone(state, message);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("delete-message-dialog"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(4);
    column->addWidget(plainTextLabel(l10n::tr(locale, QStringLiteral("delete_message_title")), TextStyle::titleLarge,
                                     ColorRole::onSurface));
    column->addSpacing(12);
    if (everyone)
        column->addLayout(choiceButton(locale, QStringLiteral("delete_for_everyone"), QStringLiteral("everyone"), true));
    // Gets the error accent just when it is the only way to delete; beside "delete for everyone"
    // it stays neutral.
    column->addLayout(choiceButton(locale, QStringLiteral("delete_for_me"), QStringLiteral("me"), !everyone));
    column->addLayout(choiceButton(locale, QStringLiteral("cancel"), QString(), false));
    const OverlayHost::Options options{OverlayHost::Kind::dialog, {}, context};
    const std::optional<QVariant> answer = co_await host->show(content, options);
    // A dialog closed without an answer and the cancel button both end as an empty string, so one
    // test covers them.
    const QString choice = answer ? answer->toString() : QString();
    if (choice.isEmpty() || !guard)
        co_return false;
    // The chosen action stays in this coroutine's frame until `runAction` has finished, which
    // keeps the captured message alive for the whole operation.
    std::function<QCoro::Task<>()> remove;
    if (choice == QLatin1String("everyone"))
        remove = [&state, message] { return state.deleteMessage(message); };
    else
        remove = [&state, message] { return state.hideMessage(message); };
    const bool done = co_await runAction(context, remove);
    co_return done;
}

QCoro::Task<QList<qint64>> forwardMessage(QWidget *context, AppState &state, Message message) {
    OverlayHost *host = OverlayHost::of(context);
    if (!host)
        co_return {};
    QPointer<QWidget> guard(context);
    const QLocale locale = context->locale();
    // Looked up before the page opens, because the context may be gone afterwards; the guarded
    // pointer covers the host itself going away.
    QPointer<toolkit::SnackBarHost> snacks = toolkit::SnackBarHost::of(context);
    const OverlayHost::Options options{OverlayHost::Kind::page, {}, nullptr};
    const std::optional<QVariant> answer = co_await host->show(new ForwardScreen(state, message), options);
    QList<qint64> ids;
    // No answer leaves the list empty, as does the empty list sent by the strip's close button.
    if (answer)
        for (const QVariant &id : answer->toList())
            ids.append(id.toLongLong());
    // One forwarded message passes silently, while three give a snack bar with n = 3 for four
    // seconds. The ids are returned even if the view has gone and nothing can be shown.
    if (ids.size() > 1 && guard && snacks)
        snacks->show({l10n::tr(locale, QStringLiteral("forwarded_n"), {{QStringLiteral("n"), QString::number(ids.size())}}),
                      4s, {}});
    co_return ids;
}
