#pragma once

#include "screens/chat/painted/paint_context.h"
#include "screens/chat/rows/chat_row_item.h"

#include <QColor>
#include <QList>
#include <QRect>

class VoiceTrack;

// The player of a voice message inside its bubble: the play and pause button (a progress ring while the
// recording loads or when the message has no attachment yet), the waveform that shows and sets the position,
// the time and, while playing or with a position, the speed chip. A tap asks the list for "voice-play",
// "voice-seek" (value: the position in milliseconds) or "voice-speed".
class VoiceView : public ChatRowPiece {
public:
    static constexpr int width = 240;

    // `track` is none for a message whose recording has not finished uploading.
    VoiceView(const ChatPieceContext &context, const VoiceTrack *track, QList<int> wave, QColor color, bool unplayed);

    int heightForWidth(int width) override;
    void paint(QPainter &painter, const QRect &rect) override;
    ChatRowHit hitAt(const QPoint &point) const override;
    QList<ChatRowItem> items() const override;
    QString accessibleText() const override;

    // Draws the bars of a waveform (levels 0..31; 40 bars of 6 for none) in a box: played up to `progress`.
    static void paintWave(QPainter &painter, const QRectF &box, const QList<int> &bars, double progress,
                          const QColor &played, const QColor &unplayed);

private:
    QString timeText() const;
    QString rateText() const;

    const ChatPieceContext &_context;
    const VoiceTrack *_track;
    QList<int> _wave;
    QColor _color;
    bool _unplayed;
    int _width = width;
    QRect _button;
    QRect _waveBox;
    QRect _line;
    QRect _chip;
};
