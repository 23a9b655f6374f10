#pragma once

#include <QVariant>
#include <QWidget>

// A row of a menu or a choice sheet: a click, Return or Space closes the
// overlay that holds it with the row's value; hover and focus tint it.
class OverlayChoiceRow : public QWidget {
public:
    explicit OverlayChoiceRow(QVariant value, QWidget *parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QVariant _value;
};
