#pragma once

#include <QWidget>

// Wraps the application: a press outside the focused text field takes the
// focus from the field, as on every desktop; it adds no gesture of its own.
class KeyboardDismiss : public QWidget {
    Q_OBJECT
public:
    explicit KeyboardDismiss(QWidget *child, QWidget *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
