/*
 * Shows the placeholder of an empty list and rebuilds it whenever the season changes. WinterEmpty
 * keeps the texts, the icon name and the button; the widgets around them are thrown away and made
 * anew by _build, which the WinterWatch calls with the new state. _shown points to the root of the
 * present widgets, and only the button is carried over from one build to the next.
 */
#include "seasonal/winter_empty.h"

#include "seasonal/winter_elements.h"
#include "seasonal/winter_look.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"
#include "widgets/text_label.h"

#include <QLabel>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace seasonal {

using toolkit::ColorRole;
using toolkit::TextStyle;

namespace {

// The round icon above an empty list's title outside the season.
class WinterEmptyIconDisc : public QWidget {
public:
    explicit WinterEmptyIconDisc(QString icon) : _icon(std::move(icon)) {
        setObjectName(QStringLiteral("empty-icon"));
        setFixedSize(72, 72);
        makeDecoration(this);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const toolkit::Theme &theme = toolkit::Theme::current();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme.color(ColorRole::primaryContainer));
        painter.drawEllipse(rect());
        // 18 on each side of 36 makes 72, so the icon sits in the middle of the disc.
        toolkit::paintIcon(painter, QRectF(18, 18, 36, 36), _icon, theme.color(ColorRole::onPrimaryContainer));
    }

private:
    QString _icon;
};

QLabel *centredEmptyLabel(QLabel *label) {
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setWordWrap(true);
    return label;
}

} // namespace

WinterEmpty::WinterEmpty(QString text, QString title, QString icon, QWidget *button, QWidget *parent)
    : QWidget(parent), _text(std::move(text)), _title(std::move(title)), _icon(std::move(icon)), _button(button),
      _column(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("winter-empty"));
    _column->setContentsMargins(0, 0, 0, 0);
    // The watch reports changes only and does not call back on creation, so the first build is
    // made by hand below.
    _watch = new WinterWatch(this, [this](bool on) { _build(on); });
    _build(_watch->on());
}

bool WinterEmpty::winter() const { return _watch->on(); }

void WinterEmpty::_build(bool winter) {
    // The button outlives the rebuild.
    if (_button)
        _button->setParent(this);
    // After a first build the button is a child of the old content, so the move above has to come
    // before this delete. _shown is still null the first time.
    delete _shown;
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    // Centred in the space given: alone, or in the season together with the vignette above it.
    if (!winter)
        column->addStretch();
    auto *text = centredEmptyLabel(plainTextLabel(_text, TextStyle::bodyMedium,
                                        _title.isEmpty() ? ColorRole::onSurface : ColorRole::onSurfaceVariant));
    text->setObjectName(QStringLiteral("empty-text"));
    if (_title.isEmpty()) {
        column->addWidget(text);
    } else {
        // The icon is used only above a title; without one it is ignored, and in the season the
        // vignette takes its place.
        if (!_icon.isEmpty() && !winter) {
            column->addWidget(new WinterEmptyIconDisc(_icon), 0, Qt::AlignHCenter);
            column->addSpacing(16);
        }
        auto *title = centredEmptyLabel(plainTextLabel(_title, TextStyle::titleMedium, ColorRole::onSurface));
        title->setObjectName(QStringLiteral("empty-title"));
        QFont font = title->font();
        font.setWeight(QFont::DemiBold);
        title->setFont(font);
        column->addWidget(title);
        column->addSpacing(8);
        // At most 340 wide, in the middle; wrapped lines keep their full height.
        text->setMaximumWidth(340);
        // The text has the only stretch factor, so it grows to its limit before the sides get
        // space. In a widget 500 wide the margins leave 452: the text takes 340 and 56 remains on
        // each side.
        auto *middle = new QHBoxLayout;
        middle->addStretch();
        middle->addWidget(text, 1);
        middle->addStretch();
        column->addLayout(middle);
    }
    if (_button) {
        column->addSpacing(16);
        column->addWidget(_button, 0, Qt::AlignHCenter);
        // setParent hid the button, so it has to be shown again after a rebuild.
        _button->show();
    }
    if (!winter) {
        column->addStretch();
        _shown = content;
        _column->addWidget(content);
        return;
    }
    // The vignette above the content; the list around it scrolls both.
    auto *scene = new QWidget;
    scene->setObjectName(QStringLiteral("winter-empty-column"));
    auto *stack = new QVBoxLayout(scene);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    // The stretches lie outside both parts, so the vignette and the content stay together while
    // spare height goes above and below them.
    stack->addStretch();
    stack->addWidget(new WinterVignette(vignetteSize), 0, Qt::AlignHCenter);
    stack->addWidget(content);
    stack->addStretch();
    // The outer widget is remembered, so the next rebuild removes the vignette and the content
    // with one delete.
    _shown = scene;
    _column->addWidget(scene);
}

} // namespace seasonal
