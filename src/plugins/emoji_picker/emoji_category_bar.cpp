/*
 * Draws a row of icon buttons, one per emoji category, with a thin bar that slides to the chosen
 * one. A click goes through setCurrent, which recolours the icons and starts the slide, and then
 * emits currentChanged; a call to setCurrent from elsewhere emits nothing. The category's number
 * is the index into the looks, the labels and the tabs alike.
 */
#include "emoji_category_bar.h"

#include "toolkit/accessibility.h"
#include "toolkit/icons.h"
#include "toolkit/motion.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>

#include <array>

namespace {

constexpr int categoryCount = 9;
constexpr qreal indicatorHeight = 2;

struct CategoryLook {
    const char *key;
    const char *icon;
};

// The order must follow the numbers of EmojiCategory, which index this table by a cast.
constexpr std::array<CategoryLook, categoryCount> looks{{
    {"recent", "access_time"},
    {"smileys", "emoji_emotions"},
    {"animals", "emoji_nature"},
    {"food", "emoji_food_beverage"},
    {"activities", "emoji_events"},
    {"travel", "emoji_transportation"},
    {"objects", "emoji_objects"},
    {"symbols", "emoji_symbols"},
    {"flags", "emoji_flags"},
}};

}  // namespace

QString emojiCategoryKey(EmojiCategory category) { return QString::fromLatin1(looks[int(category)].key); }

EmojiCategoryBar::EmojiCategoryBar(const EmojiPickerConfig &config, QWidget *parent)
    : QWidget(parent), _config(config), _current(config.initialCategory) {
    setObjectName(QStringLiteral("emoji-category-bar"));
    setFixedHeight(config.categoryBarHeight);
    auto *row = new QHBoxLayout(this);
    // The indicator and the divider show under the tabs.
    row->setContentsMargins(0, 0, 0, int(indicatorHeight) + 1);
    row->setSpacing(0);
    for (int i = 0; i < categoryCount; ++i) {
        const auto category = EmojiCategory(i);
        auto *tab = new QToolButton(this);
        tab->setObjectName(QStringLiteral("emoji-tab-") + emojiCategoryKey(category));
        tab->setAutoRaise(true);
        // The icon's colour and the indicator show the current tab, not a pressed frame.
        tab->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"
                                          "QToolButton:focus { border: 2px solid %1; border-radius: 8px; }")
                               .arg(config.accent.name()));
        tab->setCheckable(true);
        tab->setAutoExclusive(true);
        tab->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        tab->setIconSize(QSize(22, 22));
        // A missing label gives an empty string rather than a failure.
        const QString label = config.categoryLabels.value(i);
        tab->setToolTip(label);
        tab->setAccessibleName(label);
        toolkit::setAccessibleRole(tab, QAccessible::PageTab);
        // QToolButton emits clicked for a click and not for setChecked, so setCurrent does not set
        // off currentChanged again.
        connect(tab, &QToolButton::clicked, this, [this, category] {
            setCurrent(category);
            Q_EMIT currentChanged(category);
        });
        row->addWidget(tab);
        _tabs.append(tab);
    }
    // The first tab is chosen without a slide; resizeEvent puts the indicator in place.
    _tabs[int(_current)]->setChecked(true);
    restyle();
}

void EmojiCategoryBar::setCurrent(EmojiCategory category) {
    // Starting from the rectangle as now drawn lets a tab chosen in mid-slide take over without a
    // jump.
    const QRectF from = _indicator;
    _current = category;
    _tabs[int(category)]->setChecked(true);
    restyle();
    toolkit::motion::animate(this, from, indicatorUnder(category), std::chrono::milliseconds(_config.indicatorMs),
                             [this](const QVariant &value) {
                                 _indicator = value.toRectF();
                                 update();
                             });
}

void EmojiCategoryBar::restyle() {
    for (int i = 0; i < categoryCount; ++i)
        _tabs[i]->setIcon(toolkit::icon(QString::fromLatin1(looks[i].icon),
                                        i == int(_current) ? _config.accent : _config.icon, 22));
}

// The last pixel row belongs to the divider: at a height of 50 the indicator covers rows 47 and
// 48, and the divider row 49.
QRectF EmojiCategoryBar::indicatorUnder(EmojiCategory category) const {
    const QRect tab = _tabs[int(category)]->geometry();
    return QRectF(tab.left(), height() - indicatorHeight - 1, tab.width(), indicatorHeight);
}

// The tabs' widths follow the bar's, so the indicator is placed anew, without a slide.
void EmojiCategoryBar::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _indicator = indicatorUnder(_current);
}

// Later fills cover earlier ones, so the background comes first.
void EmojiCategoryBar::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), _config.background);
    painter.fillRect(QRectF(0, height() - 1, width(), 1), _config.divider);
    painter.fillRect(_indicator, _config.accent);
}
