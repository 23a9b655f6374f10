/*
 * Adjusts a text colour until it contrasts enough with its background. The text is first flattened
 * by composite, then legibleOn walks its tone in steps of 1 and returns the first candidate that
 * reaches the ratio.
 */
#include "legible.h"

#include "hct.h"

namespace toolkit {

QColor composite(const QColor &top, const QColor &bottom) {
    const float a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + bottom.redF() * (1 - a), top.greenF() * a + bottom.greenF() * (1 - a),
                            top.blueF() * a + bottom.blueF() * (1 - a));
}

QColor legibleOn(const QColor &text, const QColor &background, double ratio) {
    const QColor shown = composite(text, background);
    const double behind = color::lstarFromArgb(background.rgb());
    const Hct hct = Hct::fromArgb(shown.rgb());
    if (color::ratioOfTones(hct.tone(), behind) >= ratio)
        return text;
    // On the side of the background it already stands on, unless only the
    // other side reaches the ratio.
    const bool lightReaches = color::ratioOfTones(100, behind) >= ratio;
    const bool darkReaches = color::ratioOfTones(0, behind) >= ratio;
    bool lighter = hct.tone() >= behind;
    // On a background of tone 50, white reaches 4.48 and black 4.68, so at 4.5 even a lighter text
    // has to turn dark.
    if (!(lighter ? lightReaches : darkReaches) && (lightReaches || darkReaches))
        lighter = lightReaches;
    for (double tone = hct.tone(); tone >= 0 && tone <= 100; tone += lighter ? 1 : -1) {
        const Argb candidate = Hct::from(hct.hue(), hct.chroma(), tone).argb();
        // Measures the candidate itself, since rounding to 8-bit channels shifts its tone
        // slightly.
        if (color::ratioOfTones(color::lstarFromArgb(candidate), behind) >= ratio)
            return QColor::fromRgb(candidate);
    }
    return lighter ? QColor(Qt::white) : QColor(Qt::black);
}

} // namespace toolkit
