#pragma once

#include <QList>
#include <QScrollArea>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QVBoxLayout;

// A page with a title bar (the title view, then the actions at the end) over
// a body; bar and page share the settings background.
class SettingsScaffold : public QWidget {
    Q_OBJECT
public:
    SettingsScaffold(QWidget *title, QWidget *body, const QList<QWidget *> &actions = {}, QWidget *parent = nullptr);

    // Puts a back arrow at the start of the title bar that runs `back`.
    void showBack(std::function<void()> back);
    // Shows another bar in place of the title bar, one that has taken the
    // title view and the actions over; none brings them back to the own bar.
    void setTitleBar(QWidget *bar);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *_ownBar;
    QHBoxLayout *_bar;
    QWidget *_title;
    QList<QWidget *> _actions;
};

// The body of a settings page: its children in a vertically scrolling column
// at most 720 wide, a small gap above the first child and a gap below the
// last (32 unless told).
class SettingsColumn : public QScrollArea {
    Q_OBJECT
public:
    explicit SettingsColumn(const QList<QWidget *> &children = {}, QWidget *parent = nullptr);

    // Replaces the children and keeps the scroll position where it can.
    void setChildren(const QList<QWidget *> &children);
    void setBottomGap(int gap);

private:
    QVBoxLayout *_column;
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

    // Replaces the children, for pages drawn anew from the state.
    void setChildren(const QList<QWidget *> &children);
    void setTitle(const QString &title);

private:
    SettingsPage(SettingsColumn *column, const QString &title, const QList<QWidget *> &actions, QWidget *parent);

    SettingsColumn *_column;
};
