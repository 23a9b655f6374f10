// The conversation with the service's assistant: availability, questions
// with their recent context, ratings, consent and the tip for new users.
#include "state/app_state.h"

#include "api/api_client.h"
#include "api/api_exception.h"
#include "api/json_read.h"
#include "state/app_state_logging.h"
#include "storage/preferences.h"

#include <QPointer>

namespace {

// Holds the id of the user the tip is meant for, not a yes or no, so another account on the same
// machine does not see it.
const auto assistantTipKey = QStringLiteral("assistant_tip");
constexpr qsizetype keptTurns = 50;
constexpr qsizetype contextTurns = 4;

// The earlier answered turns as the service takes them, the last few only.
Json contextOf(const QList<AssistantTurn> &turns) {
    QList<const AssistantTurn *> answered;
    for (const AssistantTurn &turn : turns)
        if (!turn.error && !turn.answer.isEmpty())
            answered.append(&turn);
    Json pairs = Json::array();
    // The start is signed and held at zero: with 6 answered turns the loop takes indexes 2 to 5,
    // with 2 it would start at -2 and takes both.
    for (qsizetype i = std::max<qsizetype>(0, answered.size() - contextTurns); i < answered.size(); ++i)
        pairs.push_back({{"question", toStdString(answered[i]->question)},
                         {"answer", toStdString(answered[i]->answer)}});
    return pairs;
}

} // namespace

bool AppState::assistantAvailable() const { return _account.me && _account.me->assistantAvailable(); }

bool AppState::assistantAllowed() const { return _account.me && _account.me->assistantAllowed(); }

bool AppState::assistantOnline() const { return assistantAvailable() && _realtimeConnected && _assistantOnline; }

// Skips the request when the last check is younger than atMost in milliseconds: with 60000, a
// check 20 seconds ago ends the call here.
QCoro::Task<> AppState::refreshAssistant(Clock::Duration atMost) {
    if (!assistantAvailable() || !_api.token)
        co_return;
    if (_assistantCheckedAt && _assistantCheckedAt->msecsTo(_clock.now()) < atMost.count())
        co_return;
    // Set before the request, so calls made during the wait are held back as well, and a failed
    // check also counts as one.
    _assistantCheckedAt = _clock.now();
    // Runs unawaited: the state may be gone when the answer arrives.
    const QPointer<AppState> self(this);
    // A failed request leaves this false, so the assistant then shows as offline.
    bool online = false;
    try {
        const Json answer = co_await _api.get(QStringLiteral("/api/assistant"));
        online = isTrue(member(answer, "online"));
    } catch (const std::exception &) {
    }
    if (self)
        _setAssistantOnline(online);
}

void AppState::_setAssistantOnline(bool online) {
    // Listeners hear of changes only, so repeated checks with the same result cause no redraw.
    if (online == _assistantOnline)
        return;
    _assistantOnline = online;
    notifyListeners();
}

// Trimming takes the oldest turns from the front: at 51 turns the first one goes and all others
// move down by one, so an index kept from before may then mean another turn.
void AppState::addAssistantTurn(AssistantTurn turn) {
    QList<AssistantTurn> turns = _account.assistantTurns;
    turns.append(std::move(turn));
    if (turns.size() > keptTurns)
        turns.remove(0, turns.size() - keptTurns);
    _account.assistantTurns = std::move(turns);
    notifyListeners();
}

QCoro::Task<> AppState::askAssistant(QString question) {
    if (_assistantBusy || !_account.me)
        co_return;
    // Kept to notice after the wait that the account has changed, since the answer must not land
    // in someone else's conversation.
    const qint64 userId = _account.me->id;
    // Read before the new turn joins the list, so the question travels only in its own field.
    const Json context = contextOf(_account.assistantTurns);
    // This turn stays unchanged as the pattern by which the waiting entry is found again; the
    // reply goes into a copy.
    AssistantTurn asked;
    asked.question = question;
    _assistantBusy = true;
    addAssistantTurn(asked);

    const Json body{{"question", toStdString(question)},
                    {"turns", context},
                    {"locale", toStdString(_locale)},
                    {"device", "linux"}};
    AssistantTurn answered = asked;
    std::optional<QString> error;
    try {
        const Json reply = co_await _api.post(QStringLiteral("/api/assistant"), body);
        // Comes before the online flag: a reply that cannot be read throws here and ends up as
        // assistant_unavailable in the last handler.
        answered.take(reply);
        _assistantOnline = true;
    } catch (const ApiException &failure) {
        error = failure.error;
        if (failure.error == u"assistant_unavailable" || failure.status == 0)
            _assistantOnline = false;
    } catch (const std::exception &failure) {
        error = QStringLiteral("assistant_unavailable");
        qCDebug(lcState).noquote() << "assistant : " << failure.what();
    }
    if (!_account.me || _account.me->id != userId)
        co_return;

    // The list may have grown or been trimmed meanwhile: the turn is the last
    // one still waiting for this question.
    QList<AssistantTurn> turns = _account.assistantTurns;
    for (qsizetype i = turns.size() - 1; i >= 0; --i) {
        if (turns[i] == asked) {
            // On failure the turn keeps its question and gains only the error, which also keeps it
            // out of later contexts.
            if (error)
                turns[i].error = error;
            else
                turns[i] = answered;
            break;
        }
    }
    _account.assistantTurns = std::move(turns);
    _assistantBusy = false;
    // The refusal means the local account record may be out of date, so it is loaded again for
    // assistantAllowed. If that fails, the turn still shows its error.
    if (error == u"assistant_not_allowed") {
        try {
            co_await refreshMe();
        } catch (const std::exception &) {
        }
    }
    notifyListeners();
}

// There is no catch here: a failed request reaches the caller with the account and the
// conversation unchanged. Withdrawing consent also drops the local conversation.
QCoro::Task<> AppState::allowAssistant(bool allowed) {
    const Json body{{"allowed", allowed}};
    const Json answer = co_await _api.put(QStringLiteral("/api/me/assistant"), body);
    _account.me = Me::fromJson(answer);
    ++_meReplaced;
    if (!allowed)
        _account.assistantTurns.clear();
    notifyListeners();
}

// Any value but "team" can be given once per turn and is marked before the request goes out, so it
// stays even if the service does not get it. "team" passes by that mark and leaves it as it is.
QCoro::Task<> AppState::rateAssistant(int turnIndex, QString value) {
    if (turnIndex < 0 || turnIndex >= _account.assistantTurns.size())
        co_return;
    const AssistantTurn turn = _account.assistantTurns.at(turnIndex);
    if (value != u"team") {
        if (!turn.rated.isEmpty())
            co_return;
        QList<AssistantTurn> turns = _account.assistantTurns;
        turns[turnIndex].rated = value;
        _account.assistantTurns = std::move(turns);
        notifyListeners();
    }
    // Without a topic the service could not tell what was rated, and local turns are not reported;
    // the mark set above remains.
    if (turn.topic.isEmpty() || turn.local)
        co_return;
    const Json body{{"topic", toStdString(turn.topic)}, {"value", toStdString(value)}};
    try {
        co_await _api.post(QStringLiteral("/api/assistant/rate"), body);
    } catch (const std::exception &) {
        // A rating that does not arrive is not worth telling the user.
    }
}

void AppState::clearAssistant() {
    _account.assistantTurns.clear();
    notifyListeners();
}

// Reading empties the draft, so a second call returns nothing until a new one is set.
std::optional<QString> AppState::takeAssistantDraft() { return std::exchange(assistantDraft, std::nullopt); }

bool AppState::assistantTip() const {
    // The first test also proves that an account is present, which the access to its id relies on.
    // An unset preference equals no id.
    return assistantAvailable() && _prefs.getInt(assistantTipKey) == _account.me->id;
}

void AppState::endAssistantTip() {
    if (!_prefs.getInt(assistantTipKey))
        return;
    _prefs.remove(assistantTipKey);
    notifyListeners();
}
