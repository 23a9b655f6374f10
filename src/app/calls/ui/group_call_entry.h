#pragma once

#include "api/conversation.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class AppState;
class CallService;
class QVBoxLayout;

// Joins the running group call of the conversation, or starts one. In a group
// with more members than a call rings, the caller first picks whom to ring;
// a smaller group is rung whole. Failures show through the action runner.
QCoro::Task<> callGroup(QWidget *context, AppState &state, Conversation conversation, bool video = false);

// The members a caller picked to ring, in the order of picking, up to a limit:
// a pick at the limit changes nothing.
class GroupRingChoice {
public:
    explicit GroupRingChoice(int limit) : _limit(limit) {}

    // Adds or removes the user; false when the pick was refused at the limit.
    bool set(qint64 userId, bool chosen);
    bool contains(qint64 userId) const { return _chosen.contains(userId); }
    const QList<qint64> &chosen() const { return _chosen; }
    int limit() const { return _limit; }

private:
    int _limit;
    QList<qint64> _chosen;
};

// The page on which the caller picks at most `limit` members to ring. It
// closes its overlay layer with the chosen ids (a QVariantList) from its
// floating "ring" button, which shows while someone is chosen.
class GroupCallChooser : public QWidget {
    Q_OBJECT
public:
    GroupCallChooser(QList<Member> candidates, int limit, QWidget *parent = nullptr);

    const GroupRingChoice &choice() const { return _choice; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showRows();
    void placeRingButton();

    QList<Member> _candidates;
    GroupRingChoice _choice;
    QVBoxLayout *_rows;
    QWidget *_floating;
    QAbstractButton *_ring;
};

// Shows the chooser as a page: the chosen ids, or none when it was left
// without choosing.
QCoro::Task<std::optional<QList<qint64>>> chooseGroupRing(QWidget *context, QList<Member> candidates, int limit);

// The green bar at the top of a group conversation while a group call runs
// there without me; a tap joins it. It has no size otherwise.
class GroupCallBanner : public QWidget {
    Q_OBJECT
public:
    GroupCallBanner(AppState &state, Conversation conversation, QWidget *parent = nullptr);

    // Follows another conversation (a new id asks the service again).
    void setConversation(Conversation conversation);

private:
    void refresh();
    void rebuild();

    AppState &_state;
    QPointer<CallService> _calls;
    Conversation _conversation;
    QAbstractButton *_bar = nullptr;
};
