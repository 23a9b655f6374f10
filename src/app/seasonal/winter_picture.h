#pragma once

#include <QImage>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>

class QPainter;

namespace seasonal {

// Draws one winter picture of the current theme scaled to cover a box and
// cropped at an alignment (-1 left or top .. 1 right or bottom). A picture
// that cannot be read leaves the previous one on screen.
class WinterPictureCache {
public:
    void paint(QPainter &painter, const QRectF &box, const QString &name, QPointF alignment = {0, 1});

    // The asset drawn last; empty before a picture was read.
    QString source() const { return _source; }

private:
    QString _source;
    QImage _image;
    QPixmap _cover;
    QPointF _coverAlignment;
};

// A winter picture filling its area, hidden from screen readers and letting
// every pointer event through.
class WinterPicture : public QWidget {
    Q_OBJECT
public:
    explicit WinterPicture(QString name, QPointF alignment = {0, 1}, QWidget *parent = nullptr);

    QString source() const { return _cache.source(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _name;
    QPointF _alignment;
    WinterPictureCache _cache;
};

// Makes a widget a pure decoration: no pointer input, nothing for screen readers.
void makeDecoration(QWidget *widget);

} // namespace seasonal
