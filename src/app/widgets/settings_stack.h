#pragma once

#include <QCoroTask>
#include <QStackedWidget>

// The page stack of the settings: a root page with pages pushed above it,
// the top one shown. A pushed settings page gets a back arrow; Escape pops too.
class SettingsStack : public QStackedWidget {
    Q_OBJECT
public:
    explicit SettingsStack(QWidget *root, QWidget *parent = nullptr);

    // The stack that holds `context`, or none.
    static SettingsStack *nearest(QWidget *context);

    // Shows the page above the others and takes it over; ends when the page
    // is popped or the stack goes.
    QCoro::Task<> push(QWidget *page);
    // Removes the top page, never the root: false when only the root is left.
    bool pop();

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

// Tells once that a pushed page has gone.
class SettingsPageWatch : public QObject {
    Q_OBJECT
public:
    explicit SettingsPageWatch(QObject *page);

Q_SIGNALS:
    void gone();
};
