#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class AppState;
class KitButton;

// A coloured box with an icon, a title, a text and optional actions: a
// warning (error-container colours, warning triangle) or a plain notice
// (secondary-container colours, key).
class E2EENotice : public QWidget {
    Q_OBJECT
public:
    E2EENotice(const QString &title, const QString &text, bool warning, QWidget *actions = nullptr,
               QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool _warning;
};

// The outlined "contact the team" button of a warning, in the warning's
// colours: opens the contact form on the subject of keys.
KitButton *contactTeamButton(AppState &state, const QString &language);

// The warnings shown while this device waits for approval: keys replaced by
// the service first, then keys offered without proof, each with the contact
// button. Empty when neither holds.
QList<QWidget *> waitingWarnings(AppState &state, const QString &language);
