#pragma once

#include <QAbstractButton>

// The round button that brings a conversation back to its newest message.
// It grows and fades in when shown and shrinks and fades out when hidden;
// hidden, it takes no input.
class ToEndButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToEndButton(QWidget *parent = nullptr);

    // Shows or hides it with a short animation.
    void setShown(bool shown);

    QSize sizeHint() const override { return {42, 42}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyText();

    bool _shown = false;
    qreal _progress = 0;  // 0 hidden, 1 shown
};
