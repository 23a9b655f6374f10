#pragma once

#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

class QTimer;

// An entry of the sent list that can be archived or unarchived: swiped from
// the end edge towards the start it uncovers the archive action and, swiped
// far enough, runs it and slides back; held, right-clicked or given the menu
// key it offers the same action in a popup menu.
class Archivable : public QWidget {
    Q_OBJECT
public:
    // How far a swipe must go, as a share of the width.
    static constexpr qreal threshold = 0.4;

    Archivable(QWidget *content, bool archived, std::function<void()> onToggle, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void setOffset(int offset);
    QCoro::Task<> offerMenu(QPoint at);
    QString label() const;
    QString icon() const;

    QWidget *_content;
    bool _archived;
    std::function<void()> _onToggle;
    QTimer *_hold;
    std::optional<QPoint> _pressedAt;
    int _offset = 0;
};
