#pragma once

#include "widgets/chat_list_parts.h"

#include <QWidget>

class ElidedLabel;
class QAbstractButton;
class QLabel;
class VoiceRecording;

// The composer's microphone button: a click records in tap mode; a finger
// or a pen held on it records while held (the pointer's moves and release
// go to the recording, even after the composer turned into the bar). A
// touch that the system cancels discards what its hold recorded.
class MicButton : public RoundButton {
    Q_OBJECT
public:
    MicButton(VoiceRecording &recording, const QString &tooltip, QWidget *parent = nullptr);

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void touch(QTouchEvent *event);

    VoiceRecording &_recording;
};

// What takes the composer's pill while a voice message is recorded: the
// blinking dot and the recorded time, then in hold mode the hint to slide
// left (drawn further left and fainter as the finger slides), in tap mode
// the discard button, the state and the pause button.
class RecordingBar : public QWidget {
    Q_OBJECT
public:
    explicit RecordingBar(VoiceRecording &recording, QWidget *parent = nullptr);

    // Reads the recording anew.
    void refresh();

private:
    VoiceRecording &_recording;
    QWidget *_dot;
    QLabel *_time;
    QWidget *_hint;
    QAbstractButton *_discard;
    ElidedLabel *_status;
    QAbstractButton *_pause;
};
