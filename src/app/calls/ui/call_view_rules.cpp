/*
 * Decides what the call views show: which view is up, which text key, icon or dot fits the call's
 * phase and path, and how people are ordered or picked. The functions keep no state and touch no
 * widget, so their answers depend on the arguments alone; toggleInvitee is the one that changes an
 * argument. Several test overlapping cases in turn, so the order of their checks matters.
 */
#include "calls/ui/call_view_rules.h"

CallViewChoice callViewsFor(CallPhase phase, bool minimized, VideoState video, bool pictureInPicture) {
    CallViewChoice choice;
    const bool videoOn = video == VideoState::on;
    if (phase != CallPhase::idle && !minimized) {
        // An incoming call stays on the call page even with video on; otherwise a request for
        // video is enough to open the video page.
        const bool videoScreen = phase != CallPhase::incoming && (videoOn || video == VideoState::requesting);
        choice.full = videoScreen ? CallViewChoice::Full::videoPage : CallViewChoice::Full::callPage;
    }
    const bool minimizedLive = isLive(phase) && minimized;
    // Thumbnail and bar exclude each other. A minimised call that is still requesting video gets
    // the bar, because only video that is on counts here.
    choice.thumbnail = minimizedLive && videoOn;
    choice.bar = minimizedLive && !videoOn;
    choice.pictureInPicture = pictureInPicture && phase != CallPhase::idle;
    return choice;
}

CallBackAction callBackAction(CallPhase phase, bool minimized) {
    if (!isLive(phase) || minimized)
        return CallBackAction::pass;
    // Comes before the minimising case, so an incoming call on screen uses up the back action and
    // stays where it is.
    if (phase == CallPhase::incoming)
        return CallBackAction::consume;
    return CallBackAction::minimize;
}

// Hours appear only when there are some: 65 s gives 01:05 and 3725 s gives 1:02:05. A negative
// time counts as zero and gives 00:00.
QString formatElapsed(std::chrono::seconds elapsed) {
    const qint64 total = std::max<qint64>(0, elapsed.count());
    const qint64 hours = total / 3600;
    const QString minutes = QStringLiteral("%1").arg(total / 60 % 60, 2, 10, QLatin1Char('0'));
    const QString seconds = QStringLiteral("%1").arg(total % 60, 2, 10, QLatin1Char('0'));
    if (hours == 0)
        return minutes + u':' + seconds;
    return QString::number(hours) + u':' + minutes + u':' + seconds;
}

// A missed or cancelled call reads differently to each side: cancelled is "cancelled" for the
// caller but "missed" for the other. An absent or unknown outcome falls through to the failed
// text.
QString endedTextKey(const std::optional<QString> &outcome, bool outgoing) {
    const QString value = outcome.value_or(QString());
    if (value == u"completed")
        return QStringLiteral("call_ended");
    if (value == u"declined")
        return QStringLiteral("sys_call_declined");
    if (value == u"missed")
        return outgoing ? QStringLiteral("sys_call_no_answer") : QStringLiteral("sys_call_missed");
    if (value == u"cancelled")
        return outgoing ? QStringLiteral("sys_call_cancelled") : QStringLiteral("sys_call_missed");
    return QStringLiteral("sys_call_failed");
}

// The group cases must precede the plain outgoing and incoming ones, which would otherwise catch
// them. An active call that is not yet connected matches no case and ends at the connecting text.
CallStatusLine callStatusLine(CallPhase phase, bool connected, bool group, bool video) {
    const auto text = [](const char *key, bool withName = false, bool centred = false) {
        return CallStatusLine{CallStatusLine::Kind::text, QLatin1String(key), withName, centred};
    };
    if (phase == CallPhase::active && connected)
        return CallStatusLine{CallStatusLine::Kind::clock, {}, false, false};
    if (phase == CallPhase::outgoing && group)
        return text("call_group_waiting");
    if (phase == CallPhase::incoming && group)
        return text(video ? "call_group_incoming_video" : "call_group_incoming", true, true);
    if (phase == CallPhase::outgoing)
        return text(video ? "call_calling_video" : "call_calling");
    if (phase == CallPhase::incoming)
        return text(video ? "call_incoming_video" : "call_incoming");
    if (phase == CallPhase::recovering)
        return text("call_reconnecting");
    if (phase == CallPhase::ended)
        return CallStatusLine{CallStatusLine::Kind::ended, {}, false, true};
    return text("call_connecting");
}

bool callPageTall(int availableHeight, bool withCard) { return availableHeight >= (withCard ? 720 : 480); }

// A path without a measurement counts as 0 and so is not slow; exactly 300 ms is not slow either.
bool pathSlow(const CallPath &path) { return path.rttMs.value_or(0) > 300; }

PathDot foldedPathDot(const CallPath &path) {
    if (!path.rttMs)
        return PathDot::none;
    return *path.rttMs < 150 ? PathDot::green : PathDot::amber;
}

// A slow pill takes white whatever the time measured. Otherwise 149 ms is green, 150 to 299 amber,
// and 300 or more the error colour, which the folded dot does not have.
PathDot pillPathDot(const CallPath &path, bool slow) {
    if (!path.rttMs)
        return PathDot::none;
    if (slow)
        return PathDot::white;
    if (*path.rttMs < 150)
        return PathDot::green;
    return *path.rttMs < 300 ? PathDot::amber : PathDot::error;
}

QString pathLabelKey(CallPathKind kind) {
    switch (kind) {
    case CallPathKind::local: return QStringLiteral("call_path_local");
    case CallPathKind::relay: return QStringLiteral("call_path_relay");
    // Direct shares the return after the switch, which also covers a value outside the
    // enumeration.
    case CallPathKind::direct: break;
    }
    return QStringLiteral("call_path_direct");
}

QString pathIconName(CallPathKind kind) {
    switch (kind) {
    case CallPathKind::local: return QStringLiteral("wifi");
    case CallPathKind::relay: return QStringLiteral("dns");
    case CallPathKind::direct: break;
    }
    return QStringLiteral("swap_horiz");
}

QList<qint64> participantOrder(qint64 me, const QList<qint64> &participants) {
    QList<qint64> order;
    if (participants.contains(me))
        order.append(me);
    for (const qint64 id : participants)
        if (id != me)
            order.append(id);
    return order;
}

// No key means connected. Reconnecting needs both a peer and an earlier connection; without a peer
// the text is connecting, even after one.
std::optional<QString> participantLinkKey(bool hasPeer, std::optional<CallLink> link, bool everConnected) {
    if (hasPeer && link == CallLink::connected)
        return std::nullopt;
    return hasPeer && everConnected ? QStringLiteral("call_reconnecting") : QStringLiteral("call_connecting");
}

void toggleInvitee(QList<qint64> &selection, qint64 userId, int freePlaces) {
    // Removal comes first so that it works when the places are full. With 2 places and 4, 9
    // selected, toggling 5 changes nothing, while toggling 4 leaves 9.
    if (selection.removeOne(userId))
        return;
    if (selection.size() < freePlaces)
        selection.append(userId);
}
