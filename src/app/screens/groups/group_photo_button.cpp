/*
 * Shows a round picture with an optional camera disc over its lower right corner. The constructor
 * settles everything: it decodes the bytes, chooses between a new avatar and the given fallback,
 * and links the disc to the callback. Nothing is changed afterwards, so a page with another
 * picture builds another button.
 */
#include "screens/groups/group_photo_button.h"

#include "toolkit/icons.h"
#include "toolkit/theme.h"
#include "widgets/avatar.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>

using toolkit::ColorRole;
using toolkit::Theme;

namespace {

constexpr int kSide = GroupPhotoButton::kRadius * 2;
constexpr int kButton = 36;

// The change button: a filled primary disc with the camera.
class GroupPhotoChange : public QToolButton {
public:
    explicit GroupPhotoChange(const QString &label) {
        setObjectName(QStringLiteral("group-photo-change"));
        setFixedSize(kButton, kButton);
        setCursor(Qt::PointingHandCursor);
        setToolTip(label);
        setAccessibleName(label);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const Theme &theme = Theme::current();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = theme.color(ColorRole::primary);
        if (isDown() || underMouse())
            fill = fill.lighter(112);
        // The 2 pixel outline in the surface colour sets the disc off from the picture. The
        // ellipse is inset by 1 so that the outer half of the pen stays inside the widget.
        painter.setPen(QPen(theme.color(ColorRole::surface), 2));
        painter.setBrush(fill);
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        if (hasFocus()) {
            painter.setPen(QPen(theme.color(ColorRole::onSurface), 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        }
        const QRectF glyph(QPointF(0, 0), QSizeF(20, 20));
        toolkit::paintIcon(painter, glyph.translated(rect().center() - glyph.center() + QPointF(0.5, 0.5)),
                           QStringLiteral("photo_camera"), theme.color(ColorRole::onPrimary));
    }
};

}  // namespace

GroupPhotoButton::GroupPhotoButton(const QByteArray &bytes, QWidget *fallback, std::function<void()> change,
                                   const QString &changeLabel, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("group-photo"));
    auto *frame = new QWidget;
    frame->setFixedSize(kSide, kSide);
    QPixmap picture;
    if (!bytes.isEmpty())
        picture.loadFromData(bytes);
    // Bytes that do not decode leave the picture null and end at the fallback, just as empty bytes
    // do.
    QWidget *circle = fallback;
    if (!picture.isNull()) {
        AvatarSpec spec;
        spec.radius = kRadius;
        // Read before the delete below. The fallback must not be null even when there is a photo,
        // and this widget owns it from here on: it is either deleted or moved into the frame.
        spec.name = fallback->accessibleName();
        delete fallback;
        spec.picture = picture;
        circle = new Avatar(spec);
    }
    circle->setParent(frame);
    circle->move(0, 0);
    if (change) {
        auto *button = new GroupPhotoChange(changeLabel);
        button->setParent(frame);
        // With a side of 96 and a disc of 36 this is (60, 60).
        button->move(frame->width() - kButton, kSide - kButton);
        connect(button, &QToolButton::clicked, this, [change = std::move(change)] { change(); });
    }
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    row->addWidget(frame);
    row->addStretch(1);
}
