/*
 * Passes pointer and touch input on the microphone button to a VoiceRecording and shows that
 * recording as a bar. Button and bar hold it by reference, so it must outlive both. The button
 * reports presses, moves, releases and taps; the bar acts on the recording only through its
 * discard and pause buttons. The bar does not follow the recording by itself: after the
 * constructor, a change shows only when refresh is called.
 */
#include "screens/chat/recording_bar.h"

#include "api/detached.h"
#include "l10n/l10n.h"
#include "screens/chat/painted/system_text.h"
#include "screens/chat/voice_recording.h"
#include "state/app_state_logging.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"
#include "widgets/elided_label.h"
#include "widgets/glass.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QTouchEvent>

#include <algorithm>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

namespace {

constexpr int pillHeight = 48;

// Pens can arrive as mouse events too, so the device decides, not the kind of event.
bool fromMouse(const QMouseEvent *event) { return event->deviceType() == QInputDevice::DeviceType::Mouse; }

// The red dot, lit or dark.
class RecordingDot : public QWidget {
public:
    RecordingDot() { setFixedSize(12, 12); }
    void setLit(bool lit) {
        // refresh sets this on every call; an unchanged state costs no repaint.
        if (lit == _lit)
            return;
        _lit = lit;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        if (!_lit)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::current().color(ColorRole::error));
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }

private:
    bool _lit = false;
};

// "< slide to cancel", at the right end, moved left by the slide and fading with it.
class SlideHint : public QWidget {
public:
    explicit SlideHint(QString text) : _text(std::move(text)) {
        // The text is painted by hand, so assistive tools would not find it without this name.
        setAccessibleName(_text);
        setMinimumWidth(40);
    }
    void setSlide(qreal slide) {
        _slide = slide;
        update();
    }
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        // Painting needs 20 beside the text, 18 for the chevron and a gap of 2; with less room the
        // text is elided.
        return {metrics.horizontalAdvance(_text) + 24, metrics.height()};
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        const QColor ink = Theme::current().color(ColorRole::onSurfaceVariant);
        // Fades evenly with the slide: half of slideToCancel gives 0.5, and from 80 % on it stays
        // at 0.2 so the hint remains visible.
        painter.setOpacity(std::clamp(1 - _slide / VoiceRecording::slideToCancel, 0.2, 1.0));
        const QFontMetrics metrics(font());
        const QRectF box = QRectF(rect()).translated(-_slide, 0);
        const QString shown = metrics.elidedText(_text, Qt::ElideRight, std::max(0, width() - 20));
        const qreal textWidth = metrics.horizontalAdvance(shown);
        const QRectF chevron(box.right() - textWidth - 20, box.center().y() - 9, 18, 18);
        toolkit::paintIcon(painter, chevron, QStringLiteral("chevron_left"), ink);
        painter.setPen(ink);
        painter.drawText(QRectF(box.right() - textWidth, box.top(), textWidth, box.height()), Qt::AlignVCenter, shown);
    }

private:
    QString _text;
    qreal _slide = 0;
};

QToolButton *barIcon(const QString &key, const QString &tooltip) {
    auto *button = new QToolButton;
    button->setObjectName(key);
    button->setAutoRaise(true);
    button->setFixedSize(pillHeight, pillHeight);
    button->setIconSize(QSize(24, 24));
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    return button;
}

} // namespace

MicButton::MicButton(VoiceRecording &recording, const QString &tooltip, QWidget *parent)
    : RoundButton(QStringLiteral("mic"), tooltip, true, parent), _recording(recording) {
    // Touches come as themselves, not as mouse events made from them: only
    // then does the system's cancellation of a touch reach the button.
    setAttribute(Qt::WA_AcceptTouchEvents);
    // Mouse and keyboard clicks end here. Touches never reach the base class, so touch() calls
    // tap() itself.
    connect(this, &QAbstractButton::clicked, this, [this] { _recording.tap(); });
}

bool MicButton::event(QEvent *event) {
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        touch(static_cast<QTouchEvent *>(event));
        // Touches stop here, so the base class neither shows them as a press nor makes a click of
        // them; touch() does both.
        return true;
    default:
        return RoundButton::event(event);
    }
}

void MicButton::touch(QTouchEvent *event) {
    event->accept();
    // An event without points gives 0, 0, so that first() is never called on an empty list.
    const QPointF at = event->points().isEmpty() ? QPointF() : event->points().first().position();
    switch (event->type()) {
    case QEvent::TouchBegin:
        // Changes only the pressed look; it emits no click.
        setDown(true);
        _recording.press(false, at.x());
        break;
    case QEvent::TouchUpdate:
        _recording.move(at.x());
        break;
    case QEvent::TouchEnd:
        setDown(false);
        // The release comes before the tap, the same order that a mouse click gives. A lift
        // outside the button only releases.
        _recording.release(true);
        // A lift over the button is its tap, as a click would be.
        if (rect().contains(at.toPoint()))
            _recording.tap();
        break;
    // event() passes on four types, so this is the cancelled touch: released with false, and with
    // no tap.
    default:
        setDown(false);
        _recording.release(false);
        break;
    }
}

void MicButton::mousePressEvent(QMouseEvent *event) {
    _recording.press(fromMouse(event), event->position().x());
    RoundButton::mousePressEvent(event);
}

void MicButton::mouseMoveEvent(QMouseEvent *event) {
    _recording.move(event->position().x());
    RoundButton::mouseMoveEvent(event);
}

void MicButton::mouseReleaseEvent(QMouseEvent *event) {
    // Has to run before the base class, whose handler emits clicked and so calls tap(): the
    // recording then sees the release first.
    _recording.release(true);
    RoundButton::mouseReleaseEvent(event);
}

RecordingBar::RecordingBar(VoiceRecording &recording, QWidget *parent) : QWidget(parent), _recording(recording) {
    setObjectName(QStringLiteral("recording-bar"));
    const Theme &theme = Theme::current();
    const QLocale here = locale();
    auto *inner = new QWidget;
    inner->setFixedHeight(pillHeight);
    auto *row = new QHBoxLayout(inner);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(8);

    _discard = barIcon(QStringLiteral("record-discard"), l10n::tr(here, QStringLiteral("discard_recording")));
    _discard->setIcon(toolkit::icon(QStringLiteral("delete"), theme.color(ColorRole::error), 24));
    connect(_discard, &QAbstractButton::clicked, this,
            [this] { runDetached(_recording.finish(false), lcState(), "voice: discard: "); });
    row->addWidget(_discard);

    auto *dot = new RecordingDot;
    // The member is a plain QWidget because the dot's class is local to this source. refresh casts
    // it back without a check, so nothing else may be stored there; the same holds for _hint.
    _dot = dot;
    row->addSpacing(8);
    row->addWidget(_dot);
    _time = new QLabel;
    _time->setObjectName(QStringLiteral("record-time"));
    _time->setFont(theme.font(TextStyle::bodyLarge));
    QPalette timeColors = _time->palette();
    timeColors.setColor(QPalette::WindowText, theme.color(ColorRole::onSurface));
    _time->setPalette(timeColors);
    row->addWidget(_time);

    auto *hint = new SlideHint(l10n::tr(here, QStringLiteral("slide_to_cancel")));
    hint->setObjectName(QStringLiteral("record-slide-hint"));
    _hint = hint;
    // The hint and the status both stretch, but refresh shows just one of them at a time, and that
    // one takes the free width.
    row->addWidget(_hint, 1);

    _status = new ElidedLabel;
    _status->setObjectName(QStringLiteral("record-status"));
    _status->setColor(theme.color(ColorRole::onSurfaceVariant));
    row->addWidget(_status, 1);

    // The empty tooltip makes the first refresh see a difference, which is what gives this button
    // its label and icon.
    _pause = barIcon(QStringLiteral("record-pause"), QString());
    connect(_pause, &QAbstractButton::clicked, this,
            [this] { runDetached(_recording.togglePause(), lcState(), "voice: pause: "); });
    row->addWidget(_pause);

    auto *pill = new GlassPane(24, inner);
    pill->setObjectName(QStringLiteral("recording-pill"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pill);
    // Comes last because it uses the widgets made above; it also sets which of them are visible at
    // first.
    refresh();
}

void RecordingBar::refresh() {
    const Theme &theme = Theme::current();
    const QLocale here = locale();
    const bool holding = _recording.holding();
    const bool paused = _recording.paused();
    static_cast<RecordingDot *>(_dot)->setLit(_recording.dotLit());
    _time->setText(formatVoiceDuration(_recording.elapsedMs()));
    // Holding shows the hint alone; otherwise discard, status and pause take its place. The dot
    // and the time stay in both modes.
    _hint->setVisible(holding);
    static_cast<SlideHint *>(_hint)->setSlide(_recording.slide());
    _discard->setVisible(!holding);
    _status->setVisible(!holding);
    _pause->setVisible(!holding);
    _status->setText(l10n::tr(here, paused ? QStringLiteral("recording_paused") : QStringLiteral("recording")));
    const QString pauseLabel = l10n::tr(here, paused ? QStringLiteral("resume_recording") : QStringLiteral("pause_recording"));
    // The tooltip doubles as the memory of the last state, so the icon is made anew only when
    // pausing or resuming changes the label.
    if (_pause->toolTip() != pauseLabel) {
        _pause->setToolTip(pauseLabel);
        _pause->setAccessibleName(pauseLabel);
        _pause->setIcon(toolkit::icon(paused ? QStringLiteral("mic") : QStringLiteral("pause"),
                                      theme.color(ColorRole::onSurfaceVariant), 24));
    }
}
