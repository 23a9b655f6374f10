#pragma once

#include <QAbstractButton>
#include <QColor>

// A control of the call page: a 64 px circle in its fill colour with a
// 28 px icon, and its label under it (at most two lines, 96 wide). A screen
// reader reads one button named by the label. A dimmed button draws at 38 %
// and is disabled: no pointer, key or screen reader presses it, and a reader
// tells it as unavailable rather than taking a press that comes to nothing.
class CallRoundButton : public QAbstractButton {
    Q_OBJECT
public:
    CallRoundButton(const QString &icon, const QString &label, QColor fill, QColor ink, QWidget *parent = nullptr);

    void setDimmed(bool dimmed);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void nextCheckState() override {}

private:
    QString _icon;
    QColor _fill;
    QColor _ink;
};

// The chip of a ringing video call that answers without my camera; it reads
// as a toggle button that is on while the camera stays off.
class CallCameraChoice : public QAbstractButton {
    Q_OBJECT
public:
    explicit CallCameraChoice(const QString &label, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
};
