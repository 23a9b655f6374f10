#pragma once

#include "screens/contacts/contacts_rules.h"

#include <QWidget>

class QLabel;

// The card of the invitations left: closed, unlimited, or the weekly quota
// with its bar and the count used.
class InvitePanelView : public QWidget {
    Q_OBJECT
public:
    explicit InvitePanelView(QWidget *parent = nullptr);

    void setPanel(const InvitePanel &panel);
    const InvitePanel &panel() const { return _panel; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    InvitePanel _panel;
    QString _shown;
};
