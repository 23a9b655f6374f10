/*
 * Draws the winter pictures and turns widgets into passive decorations. WinterPictureCache keeps
 * the decoded image apart from the scaled crop, so a repaint at the same size reuses the crop, a
 * resize only rescales and a theme change loads another file.
 */
#include "seasonal/winter_picture.h"

#include "seasonal/winter_look.h"
#include "toolkit/accessibility.h"
#include "toolkit/theme.h"
#include "widgets/avatar.h"

#include <QPainter>

#include <cmath>

namespace seasonal {

void WinterPictureCache::paint(QPainter &painter, const QRectF &box, const QString &name, QPointF alignment) {
    const QString source = winterAsset(name, toolkit::Theme::current().dark());
    // _source changes only after a successful decode, so a failed read keeps the old image and is
    // tried again at the next paint.
    if (source != _source) {
        const QString path = brandAssetPath(source);
        const QImage decoded = path.isEmpty() ? QImage() : QImage(path);
        if (!decoded.isNull()) {
            _image = decoded;
            _source = source;
            // An empty crop cannot match the wanted size, so the new image is scaled even when the
            // box did not change.
            _cover = QPixmap();
        }
    }
    const QSize size = box.size().toSize();
    if (_image.isNull() || size.isEmpty())
        return;
    if (_cover.size() != size || _coverAlignment != alignment) {
        const QImage covered = _image.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        // A 1600 by 900 image for a 400 by 400 box is scaled to 711 by 400; of the 311 spare
        // pixels, alignment 0 cuts 156 from the left and 1 cuts all 311.
        const auto offset = [](int spare, double at) { return static_cast<int>(std::lround(spare * (at + 1) / 2)); };
        _cover = QPixmap::fromImage(covered.copy(QRect(QPoint(offset(covered.width() - size.width(), alignment.x()),
                                                              offset(covered.height() - size.height(), alignment.y())),
                                                       size)));
        _coverAlignment = alignment;
    }
    painter.drawPixmap(box.topLeft(), _cover);
}

WinterPicture::WinterPicture(QString name, QPointF alignment, QWidget *parent)
    : QWidget(parent), _name(std::move(name)), _alignment(alignment) {
    makeDecoration(this);
    connect(toolkit::ThemeNotifier::instance(), &toolkit::ThemeNotifier::changed, this, qOverload<>(&QWidget::update));
}

void WinterPicture::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    _cache.paint(painter, rect(), _name, _alignment);
}

// LayerStack also tests the mouse attribute set here, to leave a layer out of its size hints.
void makeDecoration(QWidget *widget) {
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    widget->setFocusPolicy(Qt::NoFocus);
    toolkit::hideFromAccessibility(widget);
}

} // namespace seasonal
