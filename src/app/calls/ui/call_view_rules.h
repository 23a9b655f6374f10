#pragma once

// What the call screens decide from the call controller's state, as plain
// functions that tests reach without a display.

#include "calls/call_info.h"
#include "calls/call_path.h"

#include <QList>
#include <QString>

#include <chrono>
#include <optional>

// The call views that the overlay shows for one state of the controller.
struct CallViewChoice {
    enum class Full { none, callPage, videoPage };
    Full full = Full::none;
    bool bar = false;
    bool thumbnail = false;
    bool pictureInPicture = false;
    friend bool operator==(const CallViewChoice &, const CallViewChoice &) = default;
};
CallViewChoice callViewsFor(CallPhase phase, bool minimized, VideoState video, bool pictureInPicture);

// What the overlay does with the window's back request.
enum class CallBackAction { pass, consume, minimize };
CallBackAction callBackAction(CallPhase phase, bool minimized);

// "m:ss" with two-digit minutes under an hour, "h:mm:ss" from one hour on.
QString formatElapsed(std::chrono::seconds elapsed);

// The translation key of an ended call without an error key.
QString endedTextKey(const std::optional<QString> &outcome, bool outgoing);

// The status line of the call page: the call clock, or a translated text.
struct CallStatusLine {
    enum class Kind { clock, text, ended };
    Kind kind = Kind::text;
    QString key;          // for a text
    bool withName = false; // the text's {name} is the member who rang
    bool centred = false;
    friend bool operator==(const CallStatusLine &, const CallStatusLine &) = default;
};
CallStatusLine callStatusLine(CallPhase phase, bool connected, bool group, bool video);

// The call page fills the height when there is room, else it scrolls.
bool callPageTall(int availableHeight, bool withCard);

// The path indicator's dots and forms.
enum class PathDot { none, green, amber, error, white };
bool pathSlow(const CallPath &path);
PathDot foldedPathDot(const CallPath &path);
PathDot pillPathDot(const CallPath &path, bool slow);
QString pathLabelKey(CallPathKind kind);
QString pathIconName(CallPathKind kind);

// Group calls: the tiles' order, a member's connection line, the invitation.
QList<qint64> participantOrder(qint64 me, const QList<qint64> &participants);
// The key of a member's second line, none while its link is connected.
std::optional<QString> participantLinkKey(bool hasPeer, std::optional<CallLink> link, bool everConnected);
// Ticks or unticks a candidate, within the free places.
void toggleInvitee(QList<qint64> &selection, qint64 userId, int freePlaces);
