#pragma once

#include "api/clock.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <optional>

// The hover bar of painted message bubbles: after the pointer has rested on
// a bubble for 350 ms, the bar made by the bubble's builder appears over the
// bubble's top edge (overlapping it by 8 px, lined up with its right edge for
// the user's own messages, else its left edge) and follows it while the list
// scrolls; 250 ms after the pointer has left both bubble and bar, the bar
// goes. One timer is pending at most: every enter and leave replaces it.
class HoverActions : public QObject {
    Q_OBJECT
public:
    static constexpr Clock::Duration appearDelay{350};
    static constexpr Clock::Duration disappearDelay{250};
    static constexpr int overlap = 8;

    // The bar for a bubble, given the operation that closes it.
    using BarBuilder = std::function<QWidget *(std::function<void()> close)>;

    // Bubbles are given in the coordinates of `anchor`; the bar is shown over the anchor's window, where a
    // screen reader finds it beside the window's other controls.
    HoverActions(Clock &clock, QWidget *anchor);
    ~HoverActions() override;

    // The pointer entered the bubble with this key (a bubble without a bar is no bubble here).
    void enter(const QString &key, const QRect &bubble, bool mine, BarBuilder builder);
    // The pointer left the bubble.
    void leave();
    // The bubble moved (the list scrolled or was laid out again); a bubble gone from the view passes none.
    void follow(const QString &key, const std::optional<QRect> &bubble);
    // Hides the bar at once and forgets the pending timer.
    void close();

    // The key of the bubble whose bar is shown, or empty.
    QString shownKey() const { return _bar ? _shownKey : QString(); }
    QWidget *bar() const { return _bar; }

    // Where a bar of this size goes over a bubble.
    static QRect placeBar(const QSize &bar, const QRect &bubble, bool mine);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void show();
    void place();

    Clock &_clock;
    QPointer<QWidget> _anchor;
    TimerHandle _timer;
    QPointer<QWidget> _bar;
    QString _shownKey;
    // The bubble under the pointer, or last under it.
    QString _key;
    QRect _bubble;
    bool _mine = false;
    BarBuilder _builder;
};
