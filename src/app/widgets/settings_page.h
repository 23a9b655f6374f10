#pragma once

#include <QList>
#include <QWidget>

#include <functional>

class QHBoxLayout;

// A page with a title bar (the title view, then the actions at the end) over
// a body; bar and page share the settings background.
class SettingsScaffold : public QWidget {
    Q_OBJECT
public:
    SettingsScaffold(QWidget *title, QWidget *body, const QList<QWidget *> &actions = {}, QWidget *parent = nullptr);

    // Puts a back arrow at the start of the title bar that runs `back`.
    void showBack(std::function<void()> back);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QHBoxLayout *_bar;
};

// A settings page: the title in the title bar, and the children in a
// vertically scrolling column at most 720 wide, a small gap above the first
// child and 32 below the last.
class SettingsPage : public SettingsScaffold {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 720;

    SettingsPage(const QString &title, const QList<QWidget *> &children, const QList<QWidget *> &actions = {},
                 QWidget *parent = nullptr);

    // Puts new children in the column in place of the old ones, which go
    // once the events under way have been handled; the scroll position stays.
    void setChildren(const QList<QWidget *> &children);
};
