#pragma once

#include "api/clock.h"

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

class QLineEdit;

// The green check beside an e-mail field: hidden at every change of the text,
// shown 400 ms after the last change that left a valid address (at once for a
// valid text at the start), fading over 200 ms.
class EmailTick : public QWidget {
    Q_OBJECT
public:
    explicit EmailTick(QLineEdit *controller, Clock &clock = Clock::system(), QWidget *parent = nullptr);

    bool shown() const { return _shown; }
    qreal opacity() const { return _opacity; }
    QSize sizeHint() const override { return {24, 24}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void changed(const QString &text);
    void setShown(bool shown);

    Clock &_clock;
    bool _shown = false;
    qreal _opacity = 0;
    QString _lastText;
    TimerHandle _timer;
    QPointer<QVariantAnimation> _fade;
};
