/*
 * Paints the call buttons and lets the user pick between a voice and a video call. CallButton runs
 * its callback directly when it has only one and opens a CallChoicePill when it has both. The pill
 * is an invisible layer over the whole window that catches clicks beside the choices, while the
 * visible pane is a separate child of the window, moved and faded by setProgress(). A choice, a
 * click beside it and Escape all end in close(), which gives the focus back, queues the chosen
 * call and lets the pill delete itself.
 */
#include "calls/ui/call_button.h"

#include "toolkit/focus_ring.h"
#include "toolkit/icons.h"
#include "toolkit/motion.h"
#include "toolkit/theme.h"
#include "widgets/glass.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>

#include <algorithm>
#include <chrono>

using toolkit::ColorRole;
using toolkit::Theme;

namespace {

// A glyph with the soft shadow that keeps it readable on glass.
void paintGlassGlyph(QPainter &painter, const QRectF &box, const QString &name, const QColor &color) {
    QColor shadow(0, 0, 0, Theme::current().dark() ? 110 : 40);
    // The shadow fades with its glyph: in the dark theme its alpha of 110/255 drops from 0.43 to
    // about 0.16 for a disabled glyph at 0.38.
    shadow.setAlphaF(shadow.alphaF() * color.alphaF());
    toolkit::paintIcon(painter, box.translated(0, 1), name, shadow);
    toolkit::paintIcon(painter, box, name, color);
}

QColor onSurface(bool enabled) {
    QColor color = Theme::current().color(ColorRole::onSurface);
    if (!enabled)
        color.setAlphaF(0.38);
    return color;
}

// One s x s round choice of the pill: its glyph, its label as tooltip and name.
class CallChoiceTarget : public QAbstractButton {
public:
    CallChoiceTarget(const QString &glyph, qreal glyphShare, const QString &label, QWidget *parent)
        : QAbstractButton(parent), _glyph(glyph), _share(glyphShare) {
        setToolTip(label);
        setAccessibleName(label);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(_opacity);
        const qreal glyph = width() * _share;
        const QRectF box((width() - glyph) / 2, (height() - glyph) / 2, glyph, glyph);
        paintGlassGlyph(painter, box, _glyph, onSurface(true));
        QPainterPath circle;
        circle.addEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
        toolkit::paintFocusRing(painter, *this, circle);
    }

public:
    void setOpacity(qreal opacity) {
        _opacity = opacity;
        update();
    }

private:
    QString _glyph;
    qreal _share;
    qreal _opacity = 1;
};

} // namespace

void paintNewCallIcon(QPainter &painter, const QRectF &square, const QColor &color) {
    const qreal size = square.width();
    // The phone sits in the lower left corner and the plus reaches past the upper right one. For a
    // square of 22 they measure 19.8 and 11, and the plus sticks out by 2.64, so the caller must
    // leave room around the square.
    const qreal phone = 0.9 * size;
    paintGlassGlyph(painter, QRectF(square.left(), square.bottom() - phone, phone, phone), QStringLiteral("call"), color);
    const qreal plus = 0.5 * size;
    const qreal beyond = 0.12 * size;
    paintGlassGlyph(painter, QRectF(square.right() - plus + beyond, square.top() - beyond, plus, plus),
                    QStringLiteral("add"), color);
}

GlassIconButton::GlassIconButton(Options options, QWidget *parent)
    : QAbstractButton(parent), _options(std::move(options)), _backdrop(new GlassBackdrop(this, Glass::light)) {
    setFixedSize(44, 44);
    setToolTip(_options.tooltip);
    setAccessibleName(_options.tooltip);
    // The callback is looked at only here: a button made without one stays disabled and is never
    // connected.
    setEnabled(bool(_options.onTap));
    setCursor(Qt::PointingHandCursor);
    if (_options.onTap)
        connect(this, &QAbstractButton::clicked, this, [this] { _options.onTap(); });
}

void GlassIconButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    // Painted from back to front: the backdrop, the glass, the glyph and last the focus ring.
    _backdrop->paint(painter, circle);
    paintGlass(painter, circle, Glass::light);
    const QColor color = onSurface(isEnabled());
    const QPointF centre = QRectF(rect()).center();
    if (_options.newCall) {
        paintNewCallIcon(painter, QRectF(centre.x() - 11, centre.y() - 11, 22, 22), color);
    } else {
        // This is 0.55 of the 44 pixel button, the same share that the pill's voice choice uses,
        // so the phone keeps its size when the pill opens over it.
        const qreal glyph = 24.2;
        paintGlassGlyph(painter, QRectF(centre.x() - glyph / 2, centre.y() - glyph / 2, glyph, glyph), _options.glyph,
                        color);
    }
    toolkit::paintFocusRing(painter, *this, circle);
}

CallButton::CallButton(Options options, QWidget *parent) : QWidget(parent), _options(std::move(options)) {
    const bool enabled = _options.voice || _options.video;
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const auto tap = [this] { open(); };
    if (_options.glass) {
        GlassIconButton::Options glass{.glyph = QStringLiteral("call"), .tooltip = _options.tooltip};
        // Leaving the callback empty is what disables the glass button.
        if (enabled)
            glass.onTap = tap;
        _control = new GlassIconButton(std::move(glass));
    } else {
        auto *button = new QToolButton;
        button->setAutoRaise(true);
        // The caller's colour counts only while the button is enabled; a disabled one takes the
        // faded theme colour.
        const QColor color = enabled ? (_options.color.isValid() ? _options.color : onSurface(true)) : onSurface(false);
        button->setIcon(toolkit::icon(QStringLiteral("call"), color, 24));
        button->setIconSize(QSize(24, 24));
        button->setToolTip(_options.tooltip);
        button->setAccessibleName(_options.tooltip);
        button->setCursor(Qt::PointingHandCursor);
        button->setEnabled(enabled);
        connect(button, &QAbstractButton::clicked, this, tap);
        _control = button;
    }
    // The control was made without a parent; adding it to the layout makes it a child of this
    // widget, which then owns it.
    layout->addWidget(_control);
}

void CallButton::open() {
    if (!_options.voice || !_options.video) {
        if (_options.voice)
            _options.voice();
        else if (_options.video)
            _options.video();
        return;
    }
    QWidget *window = this->window();
    // The pill is a child of the window, so it needs the control's place in window coordinates.
    const QRect anchor(_control->mapTo(window, QPoint(0, 0)), _control->size());
    // No pointer is kept, since the pill deletes itself. It gets copies of both callbacks, so a
    // choice does not depend on this button still being there.
    new CallChoicePill(window, anchor, _options.voiceLabel, _options.videoLabel, toolkit::motion::reduced(),
                       [voice = _options.voice, video = _options.video](bool withVideo) {
                           if (withVideo)
                               video();
                           else
                               voice();
                       });
}

// The shorter side of the anchor, but at least 44: 60 x 48 gives 48 and 24 x 24 gives 44.
int CallChoicePill::sideFor(QSize anchor) { return std::max(44, std::min(anchor.width(), anchor.height())); }

qreal CallChoicePill::heightAt(int side, qreal t) {
    const qreal eased = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(std::clamp(t, 0.0, 1.0));
    return side + (side + 4) * eased;
}

CallChoicePill::CallChoicePill(QWidget *window, QRect anchor, const QString &voiceLabel, const QString &videoLabel,
                               bool reducedMotion, std::function<void(bool)> onChoice)
    : QWidget(window), _anchor(anchor), _side(sideFor(anchor.size())), _reduced(reducedMotion),
      _onChoice(std::move(onChoice)) {
    setObjectName(QStringLiteral("call-choice"));
    // Has to be read before the voice choice takes the focus further down, or close() would have
    // nothing useful to return to.
    _returnFocus = window->focusWidget();
    setAttribute(Qt::WA_DeleteOnClose);
    setGeometry(window->rect());
    window->installEventFilter(this);
    // The pane is the window's child, so that its glass shows the page beneath.
    auto *pane = new GlassPane(_side / 2.0, nullptr, window, Glass::light);
    pane->setObjectName(QStringLiteral("call-choice-pill"));
    _pill = pane;
    _voice = new CallChoiceTarget(QStringLiteral("call"), 0.55, voiceLabel, pane);
    _voice->setObjectName(QStringLiteral("call-voice"));
    _voice->setGeometry(0, 0, _side, _side);
    _videoChoice = new CallChoiceTarget(QStringLiteral("videocam"), 0.72, videoLabel, pane);
    _videoChoice->setObjectName(QStringLiteral("call-video"));
    _videoChoice->setGeometry(0, _side + 4, _side, _side);
    connect(_voice, &QAbstractButton::clicked, this, [this] { close(false); });
    connect(_videoChoice, &QAbstractButton::clicked, this, [this] { close(true); });
    // The choices are children of the pane and not of this widget, so their key presses do not
    // travel up to keyPressEvent(); the filter catches Escape for them.
    _voice->installEventFilter(this);
    _videoChoice->installEventFilter(this);
    setTabOrder(_voice, _videoChoice);
    // Shrinks the pane to its closed size before it is shown, so that it does not flash at another
    // size.
    setProgress(0);
    show();
    raise();
    pane->show();
    // Raised after the covering layer, which would otherwise lie above the choices and take their
    // clicks.
    pane->raise();
    _voice->setFocus(Qt::PopupFocusReason);
    const auto duration = std::chrono::milliseconds(_reduced ? 0 : openMs);
    _animation = toolkit::motion::animate(this, 0.0, 1.0, duration, [this](const QVariant &t) { setProgress(t.toReal()); });
}

// The top edge stays put and the pill grows downwards. An anchor of 24 x 24 at x = 100 gets a side
// of 44 and a left edge at 90.
QRect CallChoicePill::pillRect() const {
    // Centred on the anchor: an anchor of the pill's side lies exactly under its first choice.
    return QRect(_anchor.x() + (_anchor.width() - _side) / 2, _anchor.y() + (_anchor.height() - _side) / 2, _side,
                 qRound(heightAt(_side, _progress)));
}

void CallChoicePill::setProgress(qreal t) {
    // Kept without easing, so that close() can run back from exactly this point when the pill is
    // still opening.
    _progress = t;
    _pill->setGeometry(pillRect());
    const qreal eased = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(std::clamp(t, 0.0, 1.0));
    // The video choice fades in as the pill opens; before, it takes no input.
    static_cast<CallChoiceTarget *>(_videoChoice)->setOpacity(eased);
    _videoChoice->setVisible(eased > 0);
    _pill->update();
}

void CallChoicePill::dismiss() { close(std::nullopt); }

void CallChoicePill::close(std::optional<bool> video) {
    // The choices can still be clicked while the pill shrinks; without this a second click would
    // queue a second call.
    if (_closing)
        return;
    _closing = true;
    // Otherwise the opening and the closing animation would both set the progress.
    if (_animation)
        _animation->stop();
    // The focus returns before the queued choice runs, so whatever the choice opens can take it
    // over.
    if (_returnFocus)
        _returnFocus->setFocus(Qt::PopupFocusReason);
    if (video)
        // Queued: the choice runs once the click that made it is over.
        QTimer::singleShot(0, [onChoice = _onChoice, withVideo = *video] { onChoice(withVideo); });
    const auto finish = [self = QPointer<CallChoicePill>(this)] {
        // Deletion is deferred because this may run inside the click of a choice, and the
        // destructor deletes the pane with that choice in it.
        if (self)
            self->deleteLater();
    };
    if (_reduced) {
        // Hidden by hand, since the deferred deletion happens only later in the event loop.
        hide();
        _pill->hide();
        finish();
        return;
    }
    QVariantAnimation *closing = toolkit::motion::animate(
        this, _progress, 0.0, std::chrono::milliseconds(closeMs), [this](const QVariant &t) { setProgress(t.toReal()); });
    // Without an animation there is no finished signal to wait for, so the pill has to go right
    // away.
    if (closing)
        connect(closing, &QVariantAnimation::finished, this, finish);
    else
        finish();
}

// Draws nothing on purpose: the layer is there to receive clicks, and the page stays visible
// through it.
void CallChoicePill::paintEvent(QPaintEvent *) {}

void CallChoicePill::mousePressEvent(QMouseEvent *event) {
    // A click beside the pill closes it without a choice.
    event->accept();
    dismiss();
}

void CallChoicePill::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool CallChoicePill::eventFilter(QObject *watched, QEvent *event) {
    // The layer follows the window's size, so that clicks beside the pill still land on it. The
    // event is passed on, as the window needs it too.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    if ((watched == _voice || watched == _videoChoice) && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        dismiss();
        // Escape ends here and does not reach the choice as well.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// The pane's parent is the window, so it would stay on screen after the pill if it were not
// deleted here.
CallChoicePill::~CallChoicePill() { delete _pill; }
