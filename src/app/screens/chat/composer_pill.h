#pragma once

#include <QWidget>

// The translucent rounded surface under the composer's field and banner.
class ComposerPill : public QWidget {
    Q_OBJECT
public:
    ComposerPill(qreal radius, QWidget *child, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal _radius;
};
