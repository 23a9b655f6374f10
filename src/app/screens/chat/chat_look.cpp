/*
 * Gives the conversation its text size and its background. ChatTextScale stores a factor as a
 * property on itself, and text widgets below it find that factor by walking up their parents, with
 * their unscaled size kept in a property of their own. ChatBackdrop paints the surface colour and
 * the wallpaper behind its child, with the winter scene in between, and leaves decoding and
 * caching to WallpaperPicture. Both widgets refresh on AppState::changed and return early when
 * nothing relevant has changed.
 */
#include "screens/chat/chat_look.h"

#include "seasonal/winter_elements.h"
#include "state/app_state.h"
#include "state/device_settings.h"
#include "toolkit/theme.h"
#include "widgets/avatar.h"

#include <QPainter>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::Theme;

namespace {

// The first property marks a widget that sets the factor for everything below it; the second holds
// a text widget's pixel size before scaling.
const char factorProperty[] = "chatTextFactor";
const char textSizeProperty[] = "chatTextSize";
const QString photoWallpaper = QStringLiteral("photo");
const QString colorPrefix = QStringLiteral("color:");

}  // namespace

// An explicit scale wins over the device setting, so a ChatTextScale built with one keeps its
// factor when the setting changes.
double chatTextFactor(std::optional<double> scale, AppState *state) {
    if (scale)
        return *scale;
    return state ? state->device().textScale() : 1.0;
}

ChatTextScale::ChatTextScale(AppState *state, QWidget *child, std::optional<double> scale, QWidget *parent)
    : QWidget(parent), _state(state), _scale(scale) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(child);
    if (state)
        connect(state, &AppState::changed, this, &ChatTextScale::refresh);
    refresh();
}

void ChatTextScale::refresh() {
    const double factor = chatTextFactor(_scale, _state.data());
    // The property test lets the first call through even if the factor equals the initial _factor;
    // otherwise the property would never be set and descendants would not find it.
    if (factor == _factor && property(factorProperty).isValid())
        return;
    _factor = factor;
    setProperty(factorProperty, factor);
    applyTo(this);
    // Widgets that work out their text size while painting have no font change to trigger a
    // repaint, so they are asked for one.
    for (QWidget *child : findChildren<QWidget *>())
        child->update();
}

// Sizes are computed from the stored unscaled size, not the current font, so repeated calls do not
// compound: 14 becomes 21 at 1.5 and returns to 14 at 1.0.
void ChatTextScale::applyTo(QWidget *root) {
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    // findChildren leaves out the root itself.
    widgets.prepend(root);
    for (QWidget *widget : widgets)
        if (widget->property(textSizeProperty).isValid())
            widget->setFont(chatFont(widget, widget->font(), widget->property(textSizeProperty).toInt()));
}

// The nearest marked widget wins, starting with the widget itself. One not yet placed under a
// ChatTextScale gets 1.0 and needs applyTo after it is placed.
double ChatTextScale::factorFor(const QWidget *widget) {
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QVariant factor = w->property(factorProperty);
        if (factor.isValid())
            return factor.toDouble();
    }
    return 1.0;
}

QFont chatFont(const QWidget *widget, QFont base, int pixelSize) {
    // Rounded to whole pixels, so 14 at 1.25 is 17.5 and becomes 18. The lower bound matters
    // because a font's pixel size must be above zero.
    base.setPixelSize(qMax(1, qRound(pixelSize * ChatTextScale::factorFor(widget))));
    return base;
}

void useChatTextSize(QWidget *widget, int pixelSize) {
    widget->setProperty(textSizeProperty, pixelSize);
    widget->setFont(chatFont(widget, widget->font(), pixelSize));
}

// For example, the name forest with dark and small set gives
// assets/wallpapers/forest_dark_small.webp.
QString wallpaperAsset(const QString &name, bool dark, bool small) {
    return QStringLiteral("assets/wallpapers/%1_%2%3.webp")
        .arg(name, dark ? QStringLiteral("dark") : QStringLiteral("light"), small ? QStringLiteral("_small") : QString());
}

void WallpaperPicture::paint(QPainter &painter, const QRect &box, const QString &wallpaper, const QByteArray &photo,
                             bool dark, bool small) {
    if (wallpaper.isEmpty())
        return;
    if (const std::optional<quint32> color = DeviceSettings::wallpaperColor(wallpaper, dark)) {
        painter.fillRect(box, QColor::fromRgba(*color));
        return;
    }
    const bool isPhoto = wallpaper == photoWallpaper;
    if (isPhoto && photo.isEmpty())
        return;
    // The key changes with the photo's content, the theme variant of an asset and the small flag,
    // so a change in one of these causes a new decode.
    const QString source = isPhoto ? QStringLiteral("photo:%1:%2").arg(qHash(photo)).arg(small)
                                   : wallpaperAsset(wallpaper, dark, small);
    if (source != _source) {
        // Emptying the cover makes the size test below fail, so the new picture is scaled even
        // when the box has not changed.
        _cover = QPixmap();
        QImage decoded;
        if (isPhoto) {
            decoded = QImage::fromData(photo);
            if (small && !decoded.isNull())
                decoded = decoded.scaledToWidth(216, Qt::SmoothTransformation);
        } else {
            decoded = QImage(brandAssetPath(source));
        }
        // The previous picture stays until a new one decodes.
        if (!decoded.isNull() || isPhoto) {
            // A photo that cannot be decoded is recorded too, as a null image: nothing is drawn
            // and later paints do not decode it again. A failed asset is tried again at the next
            // paint.
            _image = decoded;
            _source = source;
        }
    }
    if (_image.isNull())
        return;
    // Scaled to cover the box, cropped at its centre, once per size: the list scrolls over it.
    if (_cover.size() != box.size()) {
        // A 1000 by 500 picture in a 400 by 400 box is scaled to 800 by 400, then cut from x =
        // 200, which drops 200 pixels on each side.
        const QImage covered = _image.scaled(box.size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        _cover = QPixmap::fromImage(covered.copy(QRect(QPoint((covered.width() - box.width()) / 2,
                                                              (covered.height() - box.height()) / 2),
                                                       box.size())));
    }
    painter.drawPixmap(box.topLeft(), _cover);
    // The veil is painted each time and not baked into the cached cover, so it follows the theme's
    // surface colour.
    if (isPhoto) {
        QColor veil = Theme::current().color(ColorRole::surface);
        veil.setAlphaF(dark ? 0.42 : 0.22);
        painter.fillRect(box, veil);
    }
}

ChatBackdrop::ChatBackdrop(AppState &state, bool showWallpaper, QWidget *child, QWidget *parent)
    : QWidget(parent), _state(state), _showWallpaper(showWallpaper) {
    setObjectName(QStringLiteral("chat-backdrop"));
    child->setObjectName(QStringLiteral("chat-child"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(child);
    // The winter scene lies between the wallpaper and the child, outside the
    // layout: it follows the backdrop's size and takes no input.
    _winter = new seasonal::WinterBackdrop(state.christmas(), new QWidget, this);
    _winter->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Moves the scene below the child, which was added earlier and would otherwise be covered by
    // it.
    _winter->lower();
    connect(&state, &AppState::changed, this, &ChatBackdrop::refresh);
    refresh();
}

void ChatBackdrop::refresh() {
    // Comes before the early return, since the season can change while the wallpaper stays the
    // same.
    _winter->setOn(_state.christmas());
    const QString wallpaper = _showWallpaper ? _state.shownWallpaper() : QString();
    const QByteArray *photo = wallpaper == photoWallpaper && _state.wallpaperPhoto() ? &*_state.wallpaperPhoto() : nullptr;
    // The hash tells one photo from the next, as the wallpaper's name is the same for both;
    // without it a replaced photo would not trigger a repaint.
    const size_t photoKey = photo ? qHash(*photo) : 0;
    if (wallpaper == _wallpaper && photoKey == _photoKey)
        return;
    _wallpaper = wallpaper;
    _photoKey = photoKey;
    update();
    Q_EMIT wallpaperChanged();
}

void ChatBackdrop::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _winter->setGeometry(rect());
}

void ChatBackdrop::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // The surface colour remains visible when there is no wallpaper or its picture cannot be
    // decoded.
    painter.fillRect(rect(), Theme::current().color(ColorRole::surface));
    const QByteArray photo = _state.wallpaperPhoto().value_or(QByteArray());
    _picture.paint(painter, rect(), _wallpaper, photo, Theme::current().dark());
}

// Without a state there is no scenery; otherwise the winter scene or a wallpaper is enough.
bool chatScenery(AppState *state) {
    return state && (state->christmas() || !state->shownWallpaper().isEmpty());
}
