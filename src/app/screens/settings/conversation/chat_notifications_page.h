#pragma once

#include "screens/settings/live_settings_page.h"

#include <QCoroTask>

// The notifications of one conversation: muted or not, and until when. A
// conversation that the state does not hold shows an empty page.
class ChatNotificationsPage : public LiveSettingsPage {
    Q_OBJECT
public:
    ChatNotificationsPage(AppState &state, qint64 conversationId, QWidget *parent = nullptr);

protected:
    QList<QWidget *> content() override;

private:
    QString mutedSubtitle() const;
    QCoro::Task<> mute();

    qint64 _conversationId;
};
