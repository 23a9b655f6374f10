#pragma once

#include "api/clock.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <deque>

class QLabel;

namespace toolkit {

// A short message at the bottom of the window.
struct SnackBar {
    QString text;
    std::chrono::milliseconds duration{4000};
    // Background; the inverse surface colour when invalid.
    QColor background;
};

// The window's snack-bar host: shows one snack bar at a time, the others wait
// in the order they arrived; each stays for its duration on the clock. It
// never takes the focus or blocks the window.
class SnackBarHost : public QWidget {
    Q_OBJECT
public:
    explicit SnackBarHost(QWidget *window, Clock &clock = Clock::system());

    // The host of the widget's window; none when the window has none.
    static SnackBarHost *of(const QWidget *widget);

    void show(const SnackBar &snackBar);
    // The text on screen, empty when none shows.
    QString currentText() const;
    int waiting() const { return static_cast<int>(_queue.size()); }

Q_SIGNALS:
    void shown(const QString &text, const QColor &background);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void showNext();
    void place();

    std::deque<SnackBar> _queue;
    std::optional<SnackBar> _current;
    QLabel *_label;
    Clock &_clock;
    TimerHandle _timer;
};

} // namespace toolkit
