/*
 * Checks the rules behind the call screens as plain functions: values go in, a choice, a key or a
 * list comes out, and no window or service is set up. Many tests hold a table of cases and one
 * loop over it, and the values streamed after an expectation identify the row that failed. The
 * phase of the call feeds the choice of view, the back request and the status line alike, so a
 * change in the meaning of a phase touches several of these tables. The last tests cover the lists
 * of a group call, where the order of the ids is part of the result.
 */
#include "calls/ui/call_invite.h"
#include "calls/ui/call_view_rules.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using Full = CallViewChoice::Full;

// The last argument, picture in picture, stays false here, so the rows turn on phase, minimised
// and video alone. In an expected value the page comes first, followed by two flags for the
// minimised views: the first is set for a call without running video, the second for one whose
// video is on. My pending request counts as video for the full page but not when minimised: active
// with requesting gives videoPage, yet minimised it sets the first flag.
TEST(CallViewRules, WhichViewShowsForEachPhaseAndVideoState) {
    struct Case {
        CallPhase phase;
        bool minimized;
        VideoState video;
        CallViewChoice expected;
    };
    // An empty expected value is a default CallViewChoice, which stands for no view at all. Idle
    // gives it even with stale minimised and video values, as the second row shows.
    const Case cases[] = {
        {CallPhase::idle, false, VideoState::none, {}},
        {CallPhase::idle, true, VideoState::on, {}},
        // A ringing video call shows the call page, never the video page.
        {CallPhase::incoming, false, VideoState::on, {Full::callPage}},
        {CallPhase::outgoing, false, VideoState::none, {Full::callPage}},
        {CallPhase::connecting, false, VideoState::asked, {Full::callPage}},
        {CallPhase::active, false, VideoState::on, {Full::videoPage}},
        // A pending request of mine already shows the video page.
        {CallPhase::active, false, VideoState::requesting, {Full::videoPage}},
        {CallPhase::recovering, true, VideoState::on, {Full::none, false, true}},
        {CallPhase::active, true, VideoState::none, {Full::none, true, false}},
        {CallPhase::active, true, VideoState::requesting, {Full::none, true, false}},
        {CallPhase::outgoing, true, VideoState::none, {Full::none, true, false}},
        // The ended period keeps the page it had; minimised, nothing shows.
        {CallPhase::ended, false, VideoState::none, {Full::callPage}},
        {CallPhase::ended, false, VideoState::on, {Full::videoPage}},
        {CallPhase::ended, true, VideoState::on, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(callViewsFor(c.phase, c.minimized, c.video, false), c.expected)
            << int(c.phase) << " minimised " << c.minimized << " video " << int(c.video);
}

// Tested apart from the table above because that one passes false for picture in picture. The
// ended, minimised call is the telling case: it shows no other view, and the flag still comes
// through. Idle wins over the request, so no call means no picture.
TEST(CallViewRules, PictureInPictureCoversEveryPhaseButIdle) {
    EXPECT_TRUE(callViewsFor(CallPhase::ended, true, VideoState::none, true).pictureInPicture);
    EXPECT_TRUE(callViewsFor(CallPhase::active, false, VideoState::on, true).pictureInPicture);
    EXPECT_FALSE(callViewsFor(CallPhase::idle, false, VideoState::none, true).pictureInPicture);
}

// Consume swallows the request, so a ringing call neither leaves the screen nor lets the page
// beneath go back. Minimising applies to a call of mine that is ringing out or running. Once such
// a call is minimised it no longer covers anything, and the request passes on as it does without a
// call.
TEST(CallViewRules, BackRequestRingingIsConsumedRunningMinimisesElsePasses) {
    struct Case {
        CallPhase phase;
        bool minimized;
        CallBackAction expected;
    };
    const Case cases[] = {
        {CallPhase::idle, false, CallBackAction::pass},       {CallPhase::ended, false, CallBackAction::pass},
        {CallPhase::incoming, false, CallBackAction::consume}, {CallPhase::outgoing, false, CallBackAction::minimize},
        {CallPhase::active, false, CallBackAction::minimize},  {CallPhase::recovering, false, CallBackAction::minimize},
        {CallPhase::active, true, CallBackAction::pass},
    };
    for (const Case &c : cases)
        EXPECT_EQ(callBackAction(c.phase, c.minimized), c.expected) << int(c.phase) << " " << c.minimized;
}

TEST(CallViewRules, ElapsedTimeFormats) {
    // Hours appear from 3600 s on and are not padded, while minutes and seconds keep two digits:
    // 59min + 59s is 3599 s and gives 59:59, one second more gives 1:00:00. A negative time, as
    // from a start that lies ahead of the clock, is shown as zero.
    const std::pair<std::chrono::seconds, const char *> cases[] = {
        {0s, "00:00"},        {5s, "00:05"},           {59min + 59s, "59:59"},
        {1h, "1:00:00"},      {10h + 2min + 3s, "10:02:03"}, {-3s, "00:00"},
    };
    for (const auto &[elapsed, text] : cases)
        EXPECT_EQ(formatElapsed(elapsed), QLatin1String(text)) << elapsed.count();
}

TEST(CallViewRules, EndedTextDependsOnOutcomeAndWhoPlacedTheCall) {
    struct Case {
        std::optional<QString> outcome;
        const char *mine;
        const char *theirs;
    };
    const Case cases[] = {
        {QStringLiteral("completed"), "call_ended", "call_ended"},
        {QStringLiteral("declined"), "sys_call_declined", "sys_call_declined"},
        {QStringLiteral("missed"), "sys_call_no_answer", "sys_call_missed"},
        {QStringLiteral("cancelled"), "sys_call_cancelled", "sys_call_missed"},
        {QStringLiteral("failed"), "sys_call_failed", "sys_call_failed"},
        {QStringLiteral("strange"), "sys_call_failed", "sys_call_failed"},
        {std::nullopt, "sys_call_failed", "sys_call_failed"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(endedTextKey(c.outcome, true), QLatin1String(c.mine)) << c.outcome.value_or("none").toStdString();
        EXPECT_EQ(endedTextKey(c.outcome, false), QLatin1String(c.theirs)) << c.outcome.value_or("none").toStdString();
    }
}

// Several rows match more than one rule and so fix the order. Recovering and ended are given with
// connected true and must still not show the clock. An outgoing group call with video gets the
// group text, not the video one.
TEST(CallViewRules, StatusLineFirstMatchWins) {
    using Kind = CallStatusLine::Kind;
    struct Case {
        CallPhase phase;
        bool connected;
        bool group;
        bool video;
        CallStatusLine expected;
    };
    // Builds the expected line for a text key. Both flags default to false, and the incoming group
    // lines are the ones that set them, since they carry a name and are centred.
    const auto text = [](const char *key, bool withName = false, bool centred = false) {
        return CallStatusLine{Kind::text, QLatin1String(key), withName, centred};
    };
    // Where a row names just the kind, the key stays empty and both flags false. The ended line
    // has an empty key as well but is centred; its wording comes from the outcome, which
    // callStatusLine is not given.
    const Case cases[] = {
        {CallPhase::active, true, false, false, {Kind::clock}},
        {CallPhase::active, true, true, true, {Kind::clock}},
        {CallPhase::outgoing, false, true, true, text("call_group_waiting")},
        {CallPhase::incoming, false, true, false, text("call_group_incoming", true, true)},
        {CallPhase::incoming, false, true, true, text("call_group_incoming_video", true, true)},
        {CallPhase::outgoing, false, false, false, text("call_calling")},
        {CallPhase::outgoing, false, false, true, text("call_calling_video")},
        {CallPhase::incoming, false, false, false, text("call_incoming")},
        {CallPhase::incoming, false, false, true, text("call_incoming_video")},
        {CallPhase::recovering, true, false, false, text("call_reconnecting")},
        {CallPhase::ended, true, false, false, {Kind::ended, {}, false, true}},
        {CallPhase::connecting, false, false, false, text("call_connecting")},
        // Active before the first link connected.
        {CallPhase::active, false, true, false, text("call_connecting")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(callStatusLine(c.phase, c.connected, c.group, c.video), c.expected)
            << int(c.phase) << " connected " << c.connected << " group " << c.group << " video " << c.video;
}

// Both limits are inclusive, hence the pairs one pixel apart. A card raises the limit by 240.
TEST(CallViewRules, PageFillsTheHeightFrom480Or720WithACard) {
    EXPECT_FALSE(callPageTall(479, false));
    EXPECT_TRUE(callPageTall(480, false));
    EXPECT_FALSE(callPageTall(719, true));
    EXPECT_TRUE(callPageTall(720, true));
}

// Two limits lie side by side: the pill turns to the error colour at 300 ms, but slow begins above
// it, at 301. Once slow, the pill's dot turns white. The folded dot knows neither step and stays
// amber from 150 ms on.
TEST(CallViewRules, PathDotsAndSlowness) {
    struct Case {
        std::optional<int> rtt;
        bool slow;
        PathDot folded;
        PathDot pill;
    };
    // An absent measure gives no dot, while 0 is a real measure and gives green. The other values
    // sit on both sides of each limit.
    const Case cases[] = {
        {std::nullopt, false, PathDot::none, PathDot::none},
        {0, false, PathDot::green, PathDot::green},
        {149, false, PathDot::green, PathDot::green},
        {150, false, PathDot::amber, PathDot::amber},
        {299, false, PathDot::amber, PathDot::amber},
        // 300 ms is in the error colour but not yet slow.
        {300, false, PathDot::amber, PathDot::error},
        {301, true, PathDot::amber, PathDot::white},
    };
    // pillPathDot takes the slowness as an argument, so it is fed from pathSlow to keep the two in
    // agreement. The -1 merely labels a missing measure in a failure message.
    for (const Case &c : cases) {
        const CallPath path{CallPathKind::direct, QStringLiteral("udp"), c.rtt};
        EXPECT_EQ(pathSlow(path), c.slow) << c.rtt.value_or(-1);
        EXPECT_EQ(foldedPathDot(path), c.folded) << c.rtt.value_or(-1);
        EXPECT_EQ(pillPathDot(path, pathSlow(path)), c.pill) << c.rtt.value_or(-1);
    }
    EXPECT_EQ(pathLabelKey(CallPathKind::local), QLatin1String("call_path_local"));
    EXPECT_EQ(pathLabelKey(CallPathKind::direct), QLatin1String("call_path_direct"));
    EXPECT_EQ(pathLabelKey(CallPathKind::relay), QLatin1String("call_path_relay"));
}

TEST(CallViewRules, ParticipantsPutMeFirstOnlyWhenListed) {
    EXPECT_EQ(participantOrder(2, {5, 2, 7}), (QList<qint64>{2, 5, 7}));
    EXPECT_EQ(participantOrder(2, {5, 7}), (QList<qint64>{5, 7}));
    EXPECT_EQ(participantOrder(2, {}), QList<qint64>());
}

// The key is optional because a connected link needs no line. With no link yet the answer is
// connecting, whichever value the first flag has.
TEST(CallViewRules, ParticipantLinkLines) {
    EXPECT_EQ(participantLinkKey(false, std::nullopt, false), QStringLiteral("call_connecting"));
    EXPECT_EQ(participantLinkKey(true, std::nullopt, false), QStringLiteral("call_connecting"));
    EXPECT_EQ(participantLinkKey(true, CallLink::disconnected, true), QStringLiteral("call_reconnecting"));
    EXPECT_EQ(participantLinkKey(true, CallLink::failed, false), QStringLiteral("call_connecting"));
    EXPECT_EQ(participantLinkKey(true, CallLink::connected, true), std::nullopt);
}

// The last argument is the number of free places. With two places 4 and 9 go in and 6 is refused.
// Unticking 4 works although the list is full, and leaves {9}; the freed place then takes 6 at the
// end, giving {9, 6}.
TEST(CallViewRules, InviteSelectionStaysWithinTheFreePlaces) {
    QList<qint64> chosen;
    toggleInvitee(chosen, 4, 2);
    toggleInvitee(chosen, 9, 2);
    toggleInvitee(chosen, 6, 2);
    EXPECT_EQ(chosen, (QList<qint64>{4, 9})) << "a third member stays unticked";
    toggleInvitee(chosen, 4, 2);
    toggleInvitee(chosen, 6, 2);
    EXPECT_EQ(chosen, (QList<qint64>{9, 6})) << "in the order of ticking";
}

TEST(CallViewRules, InviteCandidatesLeaveOutMeTheCallAndWhoLeft) {
    Conversation group;
    group.kind = QStringLiteral("group");
    // Five members, of whom 4 has a leaving time and so no longer counts. With me as 1 and {1, 3}
    // in the call, 2 and 5 remain, in member order.
    for (const qint64 id : {1, 2, 3, 4, 5}) {
        Member member;
        member.userId = id;
        if (id == 4)
            member.leftAt = QDateTime(QDate(2026, 1, 2), QTime(10, 0), Qt::UTC);
        group.members.append(member);
    }
    QList<qint64> ids;
    for (const Member &member : inviteCandidates(group, 1, {1, 3}))
        ids.append(member.userId);
    EXPECT_EQ(ids, (QList<qint64>{2, 5}));
    // With 2 and 5 in the call too, 4 alone is outside it, and having left the group 4 is not
    // offered, so the list is empty.
    EXPECT_TRUE(inviteCandidates(group, 1, {1, 2, 3, 5}).isEmpty());
}
