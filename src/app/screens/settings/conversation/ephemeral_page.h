#pragma once

#include "screens/settings/live_settings_page.h"

#include <QCoroTask>

struct Conversation;

// The disappearing-message time of one conversation; in a group only its
// owners and administrators may change it. A conversation that the state
// does not hold shows an empty page.
class EphemeralPage : public LiveSettingsPage {
    Q_OBJECT
public:
    EphemeralPage(AppState &state, qint64 conversationId, QWidget *parent = nullptr);

protected:
    QList<QWidget *> content() override;

private:
    bool mayChange(const Conversation &conversation) const;
    QCoro::Task<> pick();

    qint64 _conversationId;
};

// "you", then the names of the other members who have not left, joined with ", ".
QString membersLine(AppState &state, const Conversation &conversation);
