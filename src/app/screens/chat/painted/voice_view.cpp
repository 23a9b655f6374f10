/*
 * Lays out, paints and hit-tests the player of a voice message. heightForWidth sets the rectangles
 * that painting, hit-testing and the accessible items read, so it has to run before them, and
 * again when the track begins or stops showing a position, because the speed chip gets its place
 * only there. Playback state is not kept here: it is read from the track on each call, and a press
 * is returned as a named hit for the caller to act on.
 */
#include "screens/chat/painted/voice_view.h"

#include "l10n/l10n.h"
#include "l10n/languages.h"
#include "screens/media/voice_track.h"
#include "state/voice_rules.h"
#include "toolkit/icons.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

using toolkit::ColorRole;
using toolkit::TextStyle;

constexpr int voiceButtonSide = 38;
constexpr int voiceWaveHeight = 28;

QColor voiceFaded(QColor color, qreal opacity) {
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

} // namespace

VoiceView::VoiceView(const ChatPieceContext &context, const VoiceTrack *track, QList<int> wave, QColor color,
                     bool unplayed)
    : _context(context), _track(track), _wave(std::move(wave)), _color(std::move(color)), _unplayed(unplayed) {}

// The total length gives way to the position once the track shows one; without a track the time is
// that of 0.
QString VoiceView::timeText() const {
    if (!_track)
        return voice::timeText(0);
    return voice::timeText(_track->showsPosition() ? _track->position() : _track->total());
}

QString VoiceView::rateText() const { return voice::rateLabel(VoiceTrack::speed(), l10n::languageOf(_context.locale)); }

int VoiceView::heightForWidth(int available) {
    // Here width is the class constant, so 400 available gives 240 and 200 available gives 200.
    _width = std::min(available, width);
    QFont small = _context.font(TextStyle::labelSmall);
    small.setPixelSize(qRound(12 * _context.textScale));
    const int line = std::max(18, QFontMetrics(small).height() + 2);
    _button = QRect(0, 0, voiceButtonSide, voiceButtonSide);
    // At the full width of 240 the wave starts at 42 and is 198 wide; the time line below it
    // shares both values.
    _waveBox = QRect(voiceButtonSide + 4, 0, _width - voiceButtonSide - 4, voiceWaveHeight);
    _line = QRect(_waveBox.left(), voiceWaveHeight, _waveBox.width(), line);
    _chip = {};
    if (_track && _track->showsPosition()) {
        QFont bold = small;
        bold.setBold(true);
        // The chip starts after the microphone icon (14), a gap of 2, the time as it reads at this
        // moment and 6 more. The label is measured in bold because it is painted in bold, and 12
        // extra leave 6 at each side.
        const int textLeft = _line.left() + 14 + 2 + QFontMetrics(small).horizontalAdvance(timeText()) + 6;
        _chip = QRect(textLeft, _line.top() + 1, QFontMetrics(bold).horizontalAdvance(rateText()) + 12, line - 2);
    }
    // QRect::bottom() is the last row inside the rectangle, hence the 1: a line of 18 below the
    // wave of 28 gives 46.
    return std::max(voiceButtonSide, _line.bottom() + 1);
}

void VoiceView::paintWave(QPainter &painter, const QRectF &box, const QList<int> &levels, double progress,
                          const QColor &played, const QColor &unplayed) {
    const QList<int> bars = levels.isEmpty() ? QList<int>(40, 6) : levels;
    const qsizetype count = bars.size();
    // The 40 bars for an empty list also keep this from dividing by zero. In a box 198 wide each
    // gets 4.95, and the stroke becomes about 2.7.
    const qreal slot = box.width() / count;
    QPen pen;
    pen.setCapStyle(Qt::RoundCap);
    pen.setWidthF(std::clamp(0.55 * slot, 1.5, 3.5));
    const qreal middle = box.top() + box.height() / 2;
    for (qsizetype i = 0; i < count; ++i) {
        const qreal x = box.left() + slot * i + slot / 2;
        // In a box 28 high, level 0 still shows as 3 and level 31 reaches 26; levels outside the
        // range are clamped.
        const qreal length = std::clamp(bars[i], 0, 31) * (box.height() - 5) / 31 + 3;
        // A bar counts as played once progress reaches its middle: of 40 bars at 0.5, bars 0 to 19
        // are played and bar 20 is not.
        pen.setColor((i + 0.5) / count <= progress ? played : unplayed);
        painter.setPen(pen);
        // The round caps add half the stroke at each end.
        const qreal half = std::max<qreal>(0, length - pen.widthF()) / 2;
        painter.drawLine(QPointF(x, middle - half), QPointF(x, middle + half));
    }
}

void VoiceView::paint(QPainter &painter, const QRect &rect) {
    painter.save();
    // The stored rectangles start at 0, 0, so the painter moves to the row instead.
    painter.translate(rect.topLeft());
    painter.setRenderHint(QPainter::Antialiasing);
    if (!_track || _track->loading()) {
        QPen pen(_color, 2);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        // Angles are in sixteenths of a degree: three quarters of a circle, clockwise from the
        // top.
        painter.drawArc(QRectF(_button.center().x() - 9, _button.center().y() - 9, 18, 18), 90 * 16, -270 * 16);
    } else {
        toolkit::paintIcon(painter, QRectF(_button).adjusted(1, 1, -1, -1),
                           _track->playing() ? QStringLiteral("pause") : QStringLiteral("play_arrow"), _color);
    }
    paintWave(painter, _waveBox, _wave, _track ? _track->progress() : 0, _color, voiceFaded(_color, 0.38));

    QFont small = _context.font(TextStyle::labelSmall);
    small.setPixelSize(qRound(12 * _context.textScale));
    const QColor mic = _unplayed ? _context.theme.color(ColorRole::primary) : voiceFaded(_color, 0.7);
    toolkit::paintIcon(painter, QRectF(_line.left(), _line.center().y() - 7, 14, 14), QStringLiteral("mic"), mic);
    painter.setFont(small);
    painter.setPen(voiceFaded(_color, 0.8));
    painter.drawText(QRect(_line.left() + 16, _line.top(), _line.width() - 16, _line.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, timeText());
    if (!_chip.isEmpty()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(voiceFaded(_color, 0.15));
        painter.drawRoundedRect(_chip, 9, 9);
        QFont bold = small;
        bold.setBold(true);
        painter.setFont(bold);
        painter.setPen(voiceFaded(_color, 0.9));
        painter.drawText(_chip, Qt::AlignCenter, rateText());
    }
    painter.restore();
}

ChatRowHit VoiceView::hitAt(const QPoint &point) const {
    if (!_track)
        return {};
    if (_button.contains(point))
        return {QStringLiteral("voice-play"), {}};
    if (!_chip.isEmpty() && _chip.contains(point))
        return {QStringLiteral("voice-speed"), {}};
    if (_waveBox.contains(point)) {
        // The wave box does not start at 0, so x is made relative to it. When no position comes
        // back, the press hits nothing.
        const auto at = voice::seekAt(point.x() - _waveBox.left(), _waveBox.width(), _track->total());
        return at ? ChatRowHit{QStringLiteral("voice-seek"), QString::number(*at)} : ChatRowHit{};
    }
    return {};
}

QList<ChatRowItem> VoiceView::items() const {
    // Without a track nothing is offered, in step with hitAt, which reports no hits then either.
    if (!_track)
        return {};
    QList<ChatRowItem> found;
    const QLocale &locale = _context.locale;
    found.append({_button, {QStringLiteral("voice-play"), {}},
                  l10n::tr(locale, _track->playing() ? QStringLiteral("pause") : QStringLiteral("play"))});
    // The position as a screen reader hears it; pressing it keeps the position.
    found.append({_waveBox, {QStringLiteral("voice-seek"), QString::number(_track->position())},
                  l10n::tr(locale, QStringLiteral("voice_position")) + QStringLiteral(" ") + timeText()});
    if (!_chip.isEmpty())
        found.append({_chip, {QStringLiteral("voice-speed"), {}},
                      l10n::tr(locale, QStringLiteral("voice_speed")) + QStringLiteral(" ") + rateText()});
    return found;
}

QString VoiceView::accessibleText() const { return timeText(); }
