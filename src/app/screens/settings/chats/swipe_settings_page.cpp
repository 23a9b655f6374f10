/*
 * Offers one row for each swipe direction and lets the user choose its action from a list.
 * content() builds both rows through side(), which shows the current action, and a tap starts
 * pick(), which waits for the choice and stores it in AppState.
 */
#include "screens/settings/chats/swipe_settings_page.h"

#include "api/detached.h"
#include "screens/settings/chats/swipe_labels.h"
#include "screens/settings/settings_rows.h"
#include "state/app_state.h"
#include "widgets/pick_choice.h"
#include "widgets/settings_parts.h"

#include <QPointer>

namespace {

// The list handed to the picker; an action missing here cannot be chosen on this page.
const QList<SwipeAction> swipeActions{SwipeAction::none, SwipeAction::reply, SwipeAction::forward, SwipeAction::delete_,
                                 SwipeAction::copy, SwipeAction::info,  SwipeAction::save};

QString sideWord(bool right) { return right ? QStringLiteral("right") : QStringLiteral("left"); }

} // namespace

SwipeSettingsPage::SwipeSettingsPage(AppState &state, QWidget *parent)
    : LiveSettingsPage(state, QStringLiteral("swipe_title"), {}, parent) {
    setObjectName(QStringLiteral("swipe-page"));
    rebuild();
}

QList<QWidget *> SwipeSettingsPage::content() {
    return {new SettingsHeader(QStringLiteral("swipe"), std::nullopt, {}, text(QStringLiteral("swipe_intro"))),
            new SettingsCard({side(true), side(false)}), new SettingsNote(text(QStringLiteral("swipe_note")))};
}

QWidget *SwipeSettingsPage::side(bool right) {
    const SwipeAction current = right ? state().swipeRight() : state().swipeLeft();
    auto *row = new SettingsRow({.icon = swipeActionIcon(current),
                                 .title = text(QStringLiteral("swipe_") + sideWord(right)),
                                 .subtitle = text(swipeActionLabelKey(current)),
                                 .chevron = true,
                                 .onTap = [this, right] { runDetached(pick(right), lcSettingsPages(), "swipe: "); }});
    row->setObjectName(QStringLiteral("swipe-") + sideWord(right));
    return row;
}

QCoro::Task<> SwipeSettingsPage::pick(bool right) {
    // The wait below may outlast the page, so a guarded pointer tells afterwards whether it still
    // exists.
    QPointer<SwipeSettingsPage> self(this);
    AppState &app = state();
    const SwipeAction current = right ? app.swipeRight() : app.swipeLeft();
    const QString word = sideWord(right);
    const std::function<QString(const SwipeAction &)> keyOf = [word](const SwipeAction &action) {
        return QStringLiteral("swipe-%1-%2").arg(word, swipeActionName(action));
    };
    const std::function<QString(const SwipeAction &)> labelOf = [this](const SwipeAction &action) {
        return text(swipeActionLabelKey(action));
    };
    const std::function<QString(const SwipeAction &)> iconOf = [](const SwipeAction &action) {
        return swipeActionIcon(action);
    };
    const std::optional<SwipeAction> chosen = co_await pickChoice<SwipeAction>(
        this, swipeActions, current, keyOf, labelOf, text(QStringLiteral("swipe_") + word), iconOf);
    // Ends without a change when nothing was chosen, the page is gone, or the choice equals the
    // action that was set when the picker opened.
    if (!chosen || !self || *chosen == current)
        co_return;
    app.setSwipeAction(*chosen, right);
}
