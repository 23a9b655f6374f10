/*
 * Answers what the winter look needs to know: which picture file, which colours and fonts, and
 * whether the season is on. The season is read from the current KitState; WinterWatch remembers
 * the last answer and turns the state's general change signal into a callback for season changes
 * only.
 */
#include "seasonal/winter_look.h"

#include "toolkit/theme.h"
#include "widgets/kit_state.h"

#include <QWidget>

namespace seasonal {

QString winterAsset(const QString &name, bool dark) {
    return QStringLiteral("assets/winter/") + (dark ? QStringLiteral("night") : QStringLiteral("dawn")) +
           QLatin1Char('_') + name + QStringLiteral(".webp");
}

// An area of 600 by 700 alone is wide, since 600 exceeds 525; with an inset of 300 the limit is
// 750 and it becomes phone. A width exactly at the limit is phone too.
QString landscapeName(QSizeF area, double bottomInset) {
    const double height = area.height() + bottomInset;
    return area.width() > 0.75 * height ? QStringLiteral("wide") : QStringLiteral("phone");
}

bool winterOn(const QWidget *) {
    const KitState *state = KitState::current();
    return state && state->christmas();
}

WinterWatch::WinterWatch(QWidget *place, std::function<void(bool)> rebuild)
    : QObject(place), _place(place), _rebuild(std::move(rebuild)), _on(winterOn(place)) {
    if (KitState *state = KitState::current())
        connect(state, &KitState::changed, this, &WinterWatch::_check);
}

void WinterWatch::_check() {
    const bool on = winterOn(_place);
    if (on == _on)
        return;
    // Stored before the callback, so on() already gives the new value inside rebuild.
    _on = on;
    _rebuild(on);
}

WinterChipPlate winterChipPlate(const toolkit::Theme &theme) {
    QColor color = theme.color(toolkit::ColorRole::surface);
    color.setAlphaF(0.82f);
    return {color};
}

QColor winterForeground(bool dark) { return dark ? QColor(Qt::white) : QColor::fromRgba(0xFF17233B); }

SectionTitleStyle sectionTitleStyle(bool winter) {
    const toolkit::Theme &theme = toolkit::Theme::current();
    SectionTitleStyle style;
    style.font = theme.font(toolkit::TextStyle::titleLarge);
    style.font.setPixelSize(32);
    style.font.setWeight(QFont::ExtraBold);
    style.font.setLetterSpacing(QFont::AbsoluteSpacing, -0.4);
    style.color = winter ? winterForeground(theme.dark()) : theme.color(toolkit::ColorRole::onSurface);
    return style;
}

} // namespace seasonal
