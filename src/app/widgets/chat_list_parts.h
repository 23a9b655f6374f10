#pragma once

#include "seasonal/winter_picture.h"
#include "state/app_state.h"

#include <array>

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;

using ChatFilter = AppState::ChatFilter;
inline constexpr std::array<ChatFilter, 4> allChatFilters{ChatFilter::all, ChatFilter::unread, ChatFilter::favorites,
                                                          ChatFilter::groups};
// The filter's name as translation keys and control keys use it ("filter_" + name).
QString chatFilterName(ChatFilter filter);

class QLabel;
class QVariantAnimation;

// The row of filter pills ("filter-all" ... "filter-groups"); the unread pill
// shows the number of unread chats. Without a select action the pills show the
// filter in force and do nothing.
class ChatFilterBar : public QWidget {
    Q_OBJECT
public:
    using Select = std::function<void(ChatFilter)>;
    ChatFilterBar(ChatFilter filter, Select onSelect, int unreadCount, QWidget *parent = nullptr);

    void update(ChatFilter filter, Select onSelect, int unreadCount);

protected:
    // Makes room under the pills for the scroll bar while it shows.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<QAbstractButton *> _pills;
    QWidget *_scrollBar;
};

// The large-title header of a list: the title band shrinks away as the list
// scrolls (the shrink offset), leaving the small bar with the leading
// control, the small title and the actions. In the winter look the winter
// header picture lies behind it all.
class ChatListHeader : public QWidget {
    Q_OBJECT
public:
    ChatListHeader(int topPadding, bool winter, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    // The controls at the start and end of the small bar; the header takes them over.
    void setLeading(QWidget *leading);
    void setActions(const QList<QWidget *> &actions);
    void setWinter(bool winter);
    void setShrinkOffset(qreal offset);

    int barHeight() const { return _topPadding > 44 ? 52 : 60; }
    int titleBand() const { return _winter ? 54 : 46; }
    int maxExtent() const { return _topPadding + barHeight() + titleBand(); }
    int minExtent() const { return _topPadding + barHeight(); }
    // How far the title has shrunk away, 0 to 1.
    qreal progress() const;
    qreal largeTitleOpacity() const;
    qreal smallTitleOpacity() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    int _topPadding;
    bool _winter;
    qreal _shrink = 0;
    QString _title;
    QPointer<QWidget> _leading;
    QList<QPointer<QWidget>> _actions;
    seasonal::WinterPictureCache _winterPicture;
};

// One action pill of the selection bar; without an action it is dimmed and inert.
struct SelectionPill {
    QString key;
    QString label;  // translation key
    std::function<void()> onTap;
    bool danger = false;
};

// The bar of action pills along the bottom that slides in during a
// multi-selection; hidden, it takes no input and is hidden from accessibility.
class SelectionPillsBar : public QWidget {
    Q_OBJECT
public:
    explicit SelectionPillsBar(QWidget *parent = nullptr);

    void update(bool visible, const QList<SelectionPill> &pills);
    // Where the bar stands when shown; it slides down from there when hidden.
    void setHomeGeometry(const QRect &home);
    bool shown() const { return _visible; }
    // The offset of the slide, 0 in place to 1 fully below.
    qreal slide() const { return _slide; }

    QSize sizeHint() const override;

private:
    QRect _home;
    bool _visible = false;
    qreal _slide = 1;
    QList<QAbstractButton *> _buttons;
    QHBoxLayout *_row;
    QPointer<QVariantAnimation> _animation;
};

// The conversation list's selection bar: archive, mark read, delete.
QList<SelectionPill> chatSelectionPills(std::function<void()> onArchive, std::function<void()> onDelete,
                                        std::function<void()> onRead);

// The round 44 px icon button of the list bars.
class RoundButton : public QAbstractButton {
    Q_OBJECT
public:
    RoundButton(const QString &icon, const QString &tooltip, bool primary, QWidget *parent = nullptr);

    QSize sizeHint() const override { return {44, 44}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A halo that pulses behind its child to draw attention, at most six times
// in the child's life; it stays still with reduced motion.
class AttentionPulse : public QWidget {
    Q_OBJECT
public:
    static constexpr int pulseLimit = 6;

    AttentionPulse(QWidget *child, QWidget *parent = nullptr);

    void setActive(bool active);
    int completedPulses() const { return _completed; }
    bool running() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void start();
    void place();

    QWidget *_child;
    bool _active = false;
    int _completed = 0;
    qreal _t = 0;
    QVariantAnimation *_animation = nullptr;
};

// The round check mark of a multi-selection row.
class SelectionTick : public QWidget {
    Q_OBJECT
public:
    explicit SelectionTick(bool selected, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {26, 26}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool _selected;
};

// Paints a selection tick into a 26 px box (shared with list delegates).
class QPainter;
void paintSelectionTick(QPainter &painter, const QRectF &box, bool selected);
