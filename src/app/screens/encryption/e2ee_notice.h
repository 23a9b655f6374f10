#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class E2EEService;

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

// The warnings shown while this device waits for approval: keys replaced by
// the service first, then keys offered without proof. Empty when neither holds.
QList<QWidget *> waitingWarnings(const E2EEService &e2ee, const QString &language);
