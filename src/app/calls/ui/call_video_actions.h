#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QLabel>

#include <optional>

// The round control of the video pages: a 52 px circle with a 24 px icon
// (and room around it for the focus ring), no visible text; its label is its tooltip and, for a screen reader,
// the name of one button. Active: a white disc with a dark icon; otherwise
// a dark disc with a white icon; a given fill replaces the disc's colour.
class CallIconAction : public QAbstractButton {
    Q_OBJECT
public:
    CallIconAction(const QString &icon, const QString &label, bool active = false,
                   std::optional<QColor> fill = std::nullopt, QWidget *parent = nullptr);

    // The side of its square: the disc and the room for the focus ring.
    static constexpr int side = 56;

    QSize sizeHint() const override { return {side, side}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _icon;
    bool _active;
    std::optional<QColor> _fill;
};

// The pill-shaped text control of the video pages: white text on dark grey.
class CallTextAction : public QAbstractButton {
    Q_OBJECT
public:
    explicit CallTextAction(const QString &label, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A line of information over the pictures: white text, centred, on a dark
// rounded box.
class CallVideoPill : public QLabel {
    Q_OBJECT
public:
    explicit CallVideoPill(const QString &text, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

class AppState;
class CallService;

// The status line under a video page's title, light on dark: a lock and the
// call clock while the call runs, else the phase's text.
QWidget *makeVideoStatus(CallService &calls, AppState &state, const QLocale &locale, QWidget *parent = nullptr);
// A side slot of a video page's top bar, as wide as an action whether or
// not it holds one, so that the title between the slots stays centred.
QWidget *makeVideoSideSlot(QWidget *action, QWidget *parent);
// The top bar's minimise action ("call-minimize"), which folds the call away.
CallIconAction *makeVideoMinimize(CallService &calls, const QString &label);
// A label of the video pages: one line, light on dark.
QLabel *makeVideoLabel(const QString &text, const QColor &color, QWidget *parent = nullptr);
