/*
 * Shows queued messages one after another at the bottom of the parent window. show() appends to
 * the queue and starts showNext() only when nothing is on screen. showNext() moves the front
 * message into _current, styles and places the widget and arms the timer, whose callback clears
 * _current and calls showNext() again until the queue is empty. Resizes and painting have no
 * effect here while _current is empty.
 */
#include "snack_bar_host.h"

#include "theme.h"
#include "window_layers.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace toolkit {
constexpr int kSnackBarMaxWidth = 560;
constexpr int kSnackBarMargin = 12;

SnackBarHost::SnackBarHost(QWidget *window, Clock &clock) : QWidget(window), _label(new QLabel(this)), _clock(clock) {
    setObjectName(QStringLiteral("snack-bar-host"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    _label->setObjectName(QStringLiteral("snack-bar-text"));
    _label->setWordWrap(true);
    _label->setTextFormat(Qt::PlainText);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->addWidget(_label);
    // place() sets the geometry by hand, so the window's resizes have to be watched.
    window->installEventFilter(this);
    hide();
}

SnackBarHost *SnackBarHost::of(const QWidget *widget) {
    if (!widget)
        return nullptr;
    return widget->window()->findChild<SnackBarHost *>(QString(), Qt::FindDirectChildrenOnly);
}

void SnackBarHost::show(const SnackBar &snackBar) {
    _queue.push_back(snackBar);
    if (!_current)
        showNext();
}

QString SnackBarHost::currentText() const { return _current ? _current->text : QString(); }

void SnackBarHost::showNext() {
    if (_queue.empty())
        return;
    _current = _queue.front();
    _queue.pop_front();
    const Theme &theme = Theme::current();
    // A valid background also switches the text colour to onError, so a caller's colour has to
    // contrast with that.
    const bool custom = _current->background.isValid();
    QPalette palette = _label->palette();
    palette.setColor(QPalette::WindowText,
                     custom ? theme.color(ColorRole::onError) : theme.color(ColorRole::inverseOnSurface));
    _label->setPalette(palette);
    _label->setFont(theme.font(TextStyle::bodyMedium));
    _label->setText(_current->text);
    // Placed after the text and font are set, since the height depends on both.
    place();
    // Qualified because show(const SnackBar &) hides the inherited show().
    QWidget::show();
    raiseUnderTopLayers(this);
    _timer = _clock.singleShot(_current->duration, [this] {
        _current.reset();
        hide();
        showNext();
    });
    Q_EMIT shown(_current->text, _current->background);
}

void SnackBarHost::place() {
    const QWidget *window = parentWidget();
    // A window 1000 wide gives a width of 560 at x = 220; one 400 wide gives 376 at x = 12.
    const int width = std::min(kSnackBarMaxWidth, window->width() - 2 * kSnackBarMargin);
    // The text wraps, so a narrower bar can need more height.
    const int height = layout()->hasHeightForWidth() ? layout()->heightForWidth(width) : sizeHint().height();
    setGeometry((window->width() - width) / 2, window->height() - height - kSnackBarMargin, width, height);
}

bool SnackBarHost::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize && _current)
        place();
    return QWidget::eventFilter(watched, event);
}

void SnackBarHost::paintEvent(QPaintEvent *) {
    if (!_current)
        return;
    const Theme &theme = Theme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(rect(), 4, 4);
    painter.fillPath(path, _current->background.isValid() ? _current->background : theme.color(ColorRole::inverseSurface));
}

} // namespace toolkit
