#pragma once

#include <QVariant>
#include <QWidget>

// A row of a menu or a choice sheet: a click, Return or Space closes the
// overlay that holds it with the row's value; hover and focus tint it. A
// screen reader finds a menu item, named by the row's accessible name and
// chosen by its default action.
class OverlayChoiceRow : public QWidget {
    Q_OBJECT
public:
    explicit OverlayChoiceRow(QVariant value, QWidget *parent = nullptr);

    // Closes the overlay with the row's value.
    void choose();
    // Whether the row is the current choice of its sheet.
    void setSelected(bool selected) { _selected = selected; }
    bool selected() const { return _selected; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QVariant _value;
    bool _selected = false;
};
