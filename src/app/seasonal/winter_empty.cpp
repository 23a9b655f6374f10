#include "seasonal/winter_empty.h"

#include "seasonal/winter_elements.h"
#include "seasonal/winter_look.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"
#include "widgets/text_label.h"

#include <QLabel>
#include <QPainter>
#include <QScrollArea>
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
    _watch = new WinterWatch(this, [this](bool on) { _build(on); });
    _build(_watch->on());
}

bool WinterEmpty::winter() const { return _watch->on(); }

void WinterEmpty::_build(bool winter) {
    // The button outlives the rebuild.
    if (_button)
        _button->setParent(this);
    delete _shown;
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    auto *text = centredEmptyLabel(plainTextLabel(_text, TextStyle::bodyMedium,
                                        _title.isEmpty() ? ColorRole::onSurface : ColorRole::onSurfaceVariant));
    text->setObjectName(QStringLiteral("empty-text"));
    if (_title.isEmpty()) {
        column->addWidget(text);
    } else {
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
        text->setMaximumWidth(340);
        column->addWidget(text, 0, Qt::AlignHCenter);
    }
    if (_button) {
        column->addSpacing(16);
        column->addWidget(_button, 0, Qt::AlignHCenter);
        _button->show();
    }
    if (!winter) {
        _shown = content;
        _column->addWidget(content, 0, Qt::AlignCenter);
        return;
    }
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("winter-empty-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // As tall as what it holds where there is room, scrolling where there is not.
    scroll->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    auto *inner = new QWidget;
    inner->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    auto *stack = new QVBoxLayout(inner);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addStretch();
    stack->addWidget(new WinterVignette(vignetteSize), 0, Qt::AlignHCenter);
    stack->addWidget(content, 0, Qt::AlignHCenter);
    stack->addStretch();
    scroll->setWidget(inner);
    inner->setAutoFillBackground(false);
    _shown = scroll;
    _column->addWidget(scroll);
}

} // namespace seasonal
