#pragma once

#include <QAbstractButton>
#include <QString>

// An on/off switch: a 52 by 32 track with a round thumb, painted from the theme.
class KitSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit KitSwitch(QWidget *parent = nullptr);

    QSize sizeHint() const override { return {52, 32}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A list row with a title, a muted subtitle and a switch at its end; a click
// anywhere on the row toggles the switch. The switch carries the control key.
class SwitchRow : public QWidget {
    Q_OBJECT
public:
    SwitchRow(const QString &title, const QString &subtitle, bool on, const QString &key, QWidget *parent = nullptr);

    KitSwitch *toggle() const { return _switch; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    KitSwitch *_switch;
};
