#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class ProgressRing;

// The service's state at the top of the status page: a disc of 72 in the
// state's colour inside a halo of 104 of the same colour at 18 % opacity,
// holding a white progress ring while nothing is known yet, else a white
// icon of 40 (check mark, exclamation mark or cross), darkened where white
// would not stand out from the state's colour.
class StatusDisc : public QWidget {
    Q_OBJECT
public:
    explicit StatusDisc(QWidget *parent = nullptr);

    // No icon: the progress ring.
    void setState(const QColor &color, const QString &icon);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QColor _color;
    QString _icon;
    ProgressRing *_ring;
};
