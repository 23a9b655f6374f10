#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>

class GlassBackdrop;
class QPainter;
class QVariantAnimation;

// The phone glyph with a small plus at its top right, in a size x size
// square; the plus reaches a little beyond the square's top and right edges.
void paintNewCallIcon(QPainter &painter, const QRectF &square, const QColor &color);

// A 44 px round glass button with a glyph, or with the new-call icon. It is
// dimmed and ignores taps without an action.
class GlassIconButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Options {
        QString glyph;
        bool newCall = false;  // the new-call icon in place of the glyph
        QString tooltip;
        std::function<void()> onTap;
    };
    explicit GlassIconButton(Options options, QWidget *parent = nullptr);

    QSize sizeHint() const override { return {44, 44}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Options _options;
    GlassBackdrop *_backdrop;
};

// The phone button that starts a call. With a voice and a video action a tap
// unfolds the choice pill over the button; with one action the tap runs it at
// once; without any the button is disabled.
class CallButton : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::function<void()> voice;
        std::function<void()> video;
        QString voiceLabel;
        QString videoLabel;
        QString tooltip;
        bool glass = false;
        QColor color;  // the standard style's glyph colour when enabled; on-surface when invalid
    };
    explicit CallButton(Options options, QWidget *parent = nullptr);

    // The tappable control (it carries the caller's control key through the button's object name).
    QAbstractButton *control() const { return _control; }

private:
    void open();

    Options _options;
    QAbstractButton *_control;
};

// The glass pill that unfolds downwards from a call button: the voice choice
// exactly over the button and the video choice under it. It covers the
// window transparently; a choice, a click beside the pill or Escape closes it.
// `onChoice` hears true for video and false for voice, and nothing for any
// other way of closing.
class CallChoicePill : public QWidget {
    Q_OBJECT
public:
    static constexpr int openMs = 220;
    static constexpr int closeMs = 160;

    // `anchor` in the window's coordinates.
    CallChoicePill(QWidget *window, QRect anchor, const QString &voiceLabel, const QString &videoLabel,
                   bool reducedMotion, std::function<void(bool video)> onChoice);
    ~CallChoicePill() override;

    // The side of the pill and its choices: the anchor's shorter side, at least 44.
    static int sideFor(QSize anchor);
    // The pill's height at opening progress t (0 closed, 1 open, before easing).
    static qreal heightAt(int side, qreal t);

    qreal progress() const { return _progress; }
    QRect pillRect() const;
    // Closes without a choice.
    void dismiss();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setProgress(qreal t);
    void close(std::optional<bool> video);

    QRect _anchor;
    int _side;
    bool _reduced;
    qreal _progress = 0;
    bool _closing = false;
    std::function<void(bool)> _onChoice;
    QPointer<QWidget> _pill;
    QAbstractButton *_voice;
    QAbstractButton *_videoChoice;
    GlassBackdrop *_backdrop;
    QPointer<QVariantAnimation> _animation;
    QPointer<QWidget> _returnFocus;
};
