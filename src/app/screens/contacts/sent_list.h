#pragma once

#include "api/user_info.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class AppState;
class QLabel;
class QVBoxLayout;

// What the user has sent: the outgoing contact requests that wait for an
// answer and the e-mail invitations, each with its actions; archived entries
// fold into a section of their own. Requests follow the state at once;
// invitations change when the list reloads them.
class SentList : public QWidget {
    Q_OBJECT
public:
    using Heading = std::function<QLabel *(const QString &key)>;
    SentList(AppState &state, Heading heading, QWidget *parent = nullptr);

    // Loads the invitations again.
    QCoro::Task<> reload();
    bool loaded() const { return _invitations.has_value(); }
    bool archivedExpanded() const { return _expanded; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    QWidget *requestTile(const ContactRequest &request);
    QWidget *invitationTile(const Invitation &invitation);
    QCoro::Task<> resend(qint64 invitationId);
    QCoro::Task<> revoke(qint64 invitationId);
    QCoro::Task<> archiveInvitation(Invitation invitation);

    AppState &_state;
    Heading _heading;
    std::optional<QList<Invitation>> _invitations;
    bool _expanded = false;
    bool _firstLoadStarted = false;
    QString _shown;
    QVBoxLayout *_column;
};

// Tells what became of an invitation just created or resent: a snack bar
// when it was e-mailed or has no link, otherwise a dialog with the link, its
// QR code and a copy button.
QCoro::Task<> showInvitationResult(QWidget *context, Invitation invitation, bool emailed, bool resent = false);
