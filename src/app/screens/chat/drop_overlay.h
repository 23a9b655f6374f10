#pragma once

#include <QWidget>

// What covers the conversation while files are dragged over the window and
// it would take them: a nearly opaque cover in the surface colour holding a
// rounded frame in the primary colour, a large upload icon and "drop_files".
// It lets the pointer through.
class DropOverlay : public QWidget {
    Q_OBJECT
public:
    explicit DropOverlay(QWidget *covered);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};
