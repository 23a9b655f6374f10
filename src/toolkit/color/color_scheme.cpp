/*
 * Derives a full set of role colours from one seed colour. fromSeed splits the seed into hue,
 * chroma and tone, builds six palettes, and colours each role with its palette at the tone that
 * toneOf returns. toneOf starts from the tone in the rules table and moves it where the contrast
 * with the role's background is too low. It calls itself for the background's tone, so the
 * backgrounds in the table must never form a loop. The table is built once and shared, while the
 * palettes and their caches belong to a single fromSeed call.
 */
#include "color_scheme.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <optional>
#include <vector>

namespace toolkit {
namespace {

using color::roundHalfUp;

// A hue and chroma whose tones are solved on demand.
struct TonalPalette {
    double hue = 0;
    double chroma = 0;
    // Mutable so that the const tone() can remember what it solved. Nothing locks it, so a palette
    // must not be shared between threads.
    mutable std::map<double, Argb> cache;

    static TonalPalette of(double hue, double chroma) { return {hue, chroma, {}}; }
    static TonalPalette of(const Hct &hct) { return {hct.hue(), hct.chroma(), {}}; }

    Argb tone(double t) const {
        const auto it = cache.find(t);
        if (it != cache.end())
            return it->second;
        return cache[t] = Hct::from(hue, chroma, t).argb();
    }
};

// Hues between yellow and olive at low tone read as bile: lift them.
Hct fixIfDisliked(const Hct &hct) {
    const double hue = roundHalfUp(hct.hue());
    // Compares rounded values, so a tone of 64.4 is still lifted and one of 64.6 is not. Hue 100
    // with chroma 40 and tone 50 comes back at tone 70, with the same hue and chroma asked for.
    const bool disliked = hue >= 90.0 && hue <= 111.0 && roundHalfUp(hct.chroma()) > 16.0 && roundHalfUp(hct.tone()) < 65.0;
    return disliked ? Hct::from(hct.hue(), hct.chroma(), 70.0) : hct;
}

// Warmth of a colour, from its angle and distance from grey in Lab. The cosine peaks at 50 degrees
// and is lowest at 230, and chroma scales the swing: a grey gives -0.5, chroma 50 about 0.8 at the
// warm end and -1.8 at the cold one.
double rawTemperature(const Hct &hct) {
    double lab[3];
    color::labFromArgb(hct.argb(), lab);
    const double hue = color::sanitizeDegrees(std::atan2(lab[2], lab[1]) * 180.0 / std::numbers::pi);
    const double chroma = std::sqrt(lab[1] * lab[1] + lab[2] * lab[2]);
    return -0.5 + 0.02 * std::pow(chroma, 1.07) * std::cos(color::sanitizeDegrees(hue - 50.0) * std::numbers::pi / 180.0);
}

// Tells whether an angle lies on the arc going up from a to b, through 0 when a is the larger: 350
// to 20 holds both 355 and 10. Equal ends mean the full circle.
bool isBetween(double angle, double a, double b) { return a < b ? a <= angle && angle <= b : a <= angle || angle <= b; }

// The colour of the seed's tone and chroma whose warmth is the seed's mirrored
// between the coldest and the warmest hue.
Hct temperatureComplement(const Hct &input) {
    std::vector<Hct> byHue;
    byHue.reserve(361);
    // Both 0 and 360 are stored, as a hue such as 359.6 rounds to 360 and is used as an index
    // below.
    for (int hue = 0; hue <= 360; ++hue)
        byHue.push_back(Hct::from(hue, input.chroma(), input.tone()));
    std::vector<double> temps;
    for (const Hct &hct : byHue)
        temps.push_back(rawTemperature(hct));
    const double inputTemp = rawTemperature(input);

    // Coldest and warmest among the hues and the input, the first of equals as a stable sort keeps them.
    std::vector<std::size_t> order(byHue.size() + 1);
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // The one index past the hues stands for the input, which may itself be the coldest or the
    // warmest.
    const auto tempOf = [&](std::size_t i) { return i < temps.size() ? temps[i] : inputTemp; };
    const auto hctOf = [&](std::size_t i) -> const Hct & { return i < byHue.size() ? byHue[i] : input; };
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return tempOf(a) < tempOf(b); });
    const std::size_t coldest = order.front(), warmest = order.back();
    const double coldestTemp = tempOf(coldest), range = tempOf(warmest) - coldestTemp;
    const double inputRelative = range == 0.0 ? 0.5 : (inputTemp - coldestTemp) / range;

    const double coldestHue = hctOf(coldest).hue(), warmestHue = hctOf(warmest).hue();
    // The search runs over the arc the input is not on: if the input lies between coldest and
    // warmest going up, it goes from the warmest up to the coldest.
    const bool coldToWarm = isBetween(input.hue(), coldestHue, warmestHue);
    const double startHue = coldToWarm ? warmestHue : coldestHue;
    const double endHue = coldToWarm ? coldestHue : warmestHue;
    double smallestError = 1000.0;
    // Stays the answer when every hue is equally warm, as for a grey: range is then 0, the
    // division below gives NaN and no comparison with it succeeds.
    std::size_t answer = static_cast<std::size_t>(roundHalfUp(input.hue()));
    // An input at 0.8 of the way from coldest to warmest looks for the hue nearest to 0.2.
    const double complementRelative = 1.0 - inputRelative;
    for (double addend = 0.0; addend <= 360.0; addend += 1.0) {
        const double hue = color::sanitizeDegrees(startHue + addend);
        if (!isBetween(hue, startHue, endHue))
            continue;
        const auto index = static_cast<std::size_t>(roundHalfUp(hue));
        const double error = std::abs(complementRelative - (temps[index] - coldestTemp) / range);
        if (error < smallestError) {
            smallestError = error;
            answer = index;
        }
    }
    return byHue[answer];
}

// Finds the lighter tone with the given contrast to this one, or -1 if there is none. Contrast is
// (lighter Y + 5) / (darker Y + 5), solved here for the lighter: tone 0 at ratio 4.5 needs 4.5 * 5
// - 5 = 17.5, a tone of about 48.9. The 0.4 added leaves a margin, giving 49.3.
double lighterTone(double tone, double ratio) {
    if (tone < 0.0 || tone > 100.0)
        return -1.0;
    const double darkY = color::yFromLstar(tone);
    const double lightY = ratio * (darkY + 5.0) - 5.0;
    const double real = (std::max(lightY, darkY) + 5.0) / (std::min(lightY, darkY) + 5.0);
    if (real < ratio && std::abs(real - ratio) > 0.04)
        return -1;
    const double value = color::lstarFromY(lightY) + 0.4;
    return value < 0 || value > 100 ? -1 : value;
}

// The counterpart of lighterTone, solved for the darker side, with the margin taken off: tone 100
// at ratio 7 needs 105 / 7 - 5 = 10, a tone of about 37.8, lowered to 37.4.
double darkerTone(double tone, double ratio) {
    if (tone < 0.0 || tone > 100.0)
        return -1.0;
    const double lightY = color::yFromLstar(tone);
    const double darkY = (lightY + 5.0) / ratio - 5.0;
    const double real = (std::max(lightY, darkY) + 5.0) / (std::min(lightY, darkY) + 5.0);
    if (real < ratio && std::abs(real - ratio) > 0.04)
        return -1;
    const double value = color::lstarFromY(darkY) - 0.4;
    return value < 0 || value > 100 ? -1 : value;
}

bool prefersLightForeground(double tone) { return roundHalfUp(tone) < 60.0; }

// The tone nearest to reaching the contrast ratio against a background tone.
double foregroundTone(double bgTone, double ratio) {
    const double lighterSafe = lighterTone(bgTone, ratio), darkerSafe = darkerTone(bgTone, ratio);
    // A side that can't reach the ratio falls back to its extreme, white or black, the most
    // contrast it can offer.
    const double lighter = lighterSafe < 0 ? 100.0 : lighterSafe;
    const double darker = darkerSafe < 0 ? 0.0 : darkerSafe;
    const double lighterRatio = color::ratioOfTones(lighter, bgTone), darkerRatio = color::ratioOfTones(darker, bgTone);
    if (prefersLightForeground(bgTone)) {
        // When both sides miss the ratio by nearly the same, a dark background keeps the light
        // foreground even if the dark one is a touch better.
        const bool negligible = std::abs(lighterRatio - darkerRatio) < 0.1 && lighterRatio < ratio && darkerRatio < ratio;
        return lighterRatio >= ratio || lighterRatio >= darkerRatio || negligible ? lighter : darker;
    }
    // On a light background the darker tone wins as soon as it reaches the ratio, even where the
    // lighter one has more contrast.
    return darkerRatio >= ratio || darkerRatio >= lighterRatio ? darker : lighter;
}

// The order matters: the value is the index into Scheme::palettes, which fromSeed fills by number.
enum class PaletteId { primary, secondary, tertiary, neutral, neutralVariant, error };

struct Scheme {
    bool dark;
    bool fidelity;
    Hct source;
    TonalPalette palettes[6];
    const TonalPalette &palette(PaletteId id) const { return palettes[static_cast<int>(id)]; }
};

using R = ColorRole;

struct DeltaPair {
    R nearer;  // the container: both pairs of this scheme keep it nearer to the background
    R farther;
};

// One role: its palette and tone, and the contrast it must keep against its
// background (the ratio is the standard contrast level's).
struct RoleRule {
    PaletteId palette;
    double (*tone)(const Scheme &);
    // Keeps the role's tone out of the range from 50 up to 60, see toneOf.
    bool isBackground = false;
    // Without one, toneOf returns the plain tone unchecked.
    std::optional<R> background;
    double contrast = 0;
    // A role with a pair must have a background too, since toneOf then reads it without asking.
    // Both partners carry the same pair.
    std::optional<DeltaPair> pair;
};

// Looks for a tone at which the hue can show the wanted chroma, as very light and very dark tones
// can't hold much. It steps by 1 from the given tone until the chroma is within 0.4 of the goal or
// begins to fall, and returns the tone last tried. A starting tone that already has the chroma is
// returned as it is.
double findDesiredChromaByTone(double hue, double chroma, double tone, bool byDecreasingTone) {
    double answer = tone;
    Hct closest = Hct::from(hue, chroma, tone);
    if (closest.chroma() < chroma) {
        double peak = closest.chroma();
        while (closest.chroma() < chroma) {
            answer += byDecreasingTone ? -1.0 : 1.0;
            const Hct candidate = Hct::from(hue, chroma, answer);
            if (peak > candidate.chroma() || std::abs(candidate.chroma() - chroma) < 0.4)
                break;
            if (std::abs(candidate.chroma() - chroma) < std::abs(closest.chroma() - chroma))
                closest = candidate;
            peak = std::max(peak, candidate.chroma());
        }
    }
    return answer;
}

// Stands for the surface farthest from the foreground: surface bright in a dark
// scheme, surface dim in a light one.
constexpr auto kHighest = static_cast<R>(kColorRoleCount);
// A background has to pass through here before its rule is looked up: kHighest has no row in the
// table, and at() would throw.
R backgroundOf(const RoleRule &r, const Scheme &s) {
    if (*r.background == kHighest)
        return s.dark ? R::surfaceBright : R::surfaceDim;
    return *r.background;
}

// With fidelity the container takes the seed's own tone, so that the seed itself shows there
// unless a constraint in toneOf moves it.
double primaryContainerTone(const Scheme &s) { return s.fidelity ? s.source.tone() : s.dark ? 30 : 90; }
double secondaryContainerTone(const Scheme &s) {
    const double initial = s.dark ? 30 : 90;
    if (!s.fidelity)
        return initial;
    const TonalPalette &p = s.palette(PaletteId::secondary);
    // The search goes towards the middle tones: down from 90 in a light scheme, up from 30 in a
    // dark one.
    return findDesiredChromaByTone(p.hue, p.chroma, initial, !s.dark);
}
double tertiaryContainerTone(const Scheme &s) {
    if (!s.fidelity)
        return s.dark ? 30 : 90;
    // Takes only the tone from the corrected colour; hue and chroma remain the palette's. A
    // disliked tertiary therefore gets tone 70 here.
    return fixIfDisliked(Hct::fromArgb(s.palette(PaletteId::tertiary).tone(s.source.tone()))).tone();
}

// The rules of all roles, each row in the order of RoleRule's fields. fromSeed looks up every role
// below kColorRoleCount, so a new role without a row makes at() throw. Chains of backgrounds end
// at a surface role that has no background itself.
const std::map<R, RoleRule> &rules() {
    using P = PaletteId;
    static const std::map<R, RoleRule> table = [] {
        std::map<R, RoleRule> t;
        t[R::surface] = {P::neutral, [](const Scheme &s) { return s.dark ? 6.0 : 98.0; }, true};
        t[R::surfaceDim] = {P::neutral, [](const Scheme &s) { return s.dark ? 6.0 : 87.0; }, true};
        t[R::surfaceBright] = {P::neutral, [](const Scheme &s) { return s.dark ? 24.0 : 98.0; }, true};
        t[R::surfaceContainerLowest] = {P::neutral, [](const Scheme &s) { return s.dark ? 4.0 : 100.0; }, true};
        t[R::surfaceContainerLow] = {P::neutral, [](const Scheme &s) { return s.dark ? 10.0 : 96.0; }, true};
        t[R::surfaceContainer] = {P::neutral, [](const Scheme &s) { return s.dark ? 12.0 : 94.0; }, true};
        t[R::surfaceContainerHigh] = {P::neutral, [](const Scheme &s) { return s.dark ? 17.0 : 92.0; }, true};
        t[R::surfaceContainerHighest] = {P::neutral, [](const Scheme &s) { return s.dark ? 22.0 : 90.0; }, true};
        t[R::onSurface] = {P::neutral, [](const Scheme &s) { return s.dark ? 90.0 : 10.0; }, false, kHighest, 7};
        t[R::surfaceVariant] = {P::neutralVariant, [](const Scheme &s) { return s.dark ? 30.0 : 90.0; }, true};
        t[R::onSurfaceVariant] = {P::neutralVariant, [](const Scheme &s) { return s.dark ? 80.0 : 30.0; }, false, kHighest, 4.5};
        t[R::inverseSurface] = {P::neutral, [](const Scheme &s) { return s.dark ? 90.0 : 20.0; }};
        t[R::inverseOnSurface] = {P::neutral, [](const Scheme &s) { return s.dark ? 20.0 : 95.0; }, false, R::inverseSurface, 7};
        t[R::outline] = {P::neutralVariant, [](const Scheme &s) { return s.dark ? 60.0 : 50.0; }, false, kHighest, 3};
        t[R::outlineVariant] = {P::neutralVariant, [](const Scheme &s) { return s.dark ? 30.0 : 80.0; }, false, kHighest, 1};
        t[R::shadow] = {P::neutral, [](const Scheme &) { return 0.0; }};
        t[R::scrim] = {P::neutral, [](const Scheme &) { return 0.0; }};

        const DeltaPair primaryPair{R::primaryContainer, R::primary};
        t[R::primary] = {P::primary, [](const Scheme &s) { return s.dark ? 80.0 : 40.0; }, true, kHighest, 4.5, primaryPair};
        t[R::onPrimary] = {P::primary, [](const Scheme &s) { return s.dark ? 20.0 : 100.0; }, false, R::primary, 7};
        t[R::primaryContainer] = {P::primary, primaryContainerTone, true, kHighest, 1, primaryPair};
        t[R::onPrimaryContainer] = {P::primary,
                                    [](const Scheme &s) {
                                        // Aims at the container's tone before constraints; toneOf
                                        // then checks the result against the tone the container
                                        // really gets.
                                        return s.fidelity ? foregroundTone(primaryContainerTone(s), 4.5) : s.dark ? 90.0 : 30.0;
                                    },
                                    false, R::primaryContainer, 4.5};
        t[R::inversePrimary] = {P::primary, [](const Scheme &s) { return s.dark ? 40.0 : 80.0; }, false, R::inverseSurface, 4.5};

        const DeltaPair secondaryPair{R::secondaryContainer, R::secondary};
        t[R::secondary] = {P::secondary, [](const Scheme &s) { return s.dark ? 80.0 : 40.0; }, true, kHighest, 4.5, secondaryPair};
        t[R::onSecondary] = {P::secondary, [](const Scheme &s) { return s.dark ? 20.0 : 100.0; }, false, R::secondary, 7};
        t[R::secondaryContainer] = {P::secondary, secondaryContainerTone, true, kHighest, 1, secondaryPair};
        t[R::onSecondaryContainer] = {P::secondary,
                                      [](const Scheme &s) {
                                          return s.fidelity ? foregroundTone(secondaryContainerTone(s), 4.5) : s.dark ? 90.0 : 30.0;
                                      },
                                      false, R::secondaryContainer, 4.5};

        const DeltaPair tertiaryPair{R::tertiaryContainer, R::tertiary};
        t[R::tertiary] = {P::tertiary, [](const Scheme &s) { return s.dark ? 80.0 : 40.0; }, true, kHighest, 4.5, tertiaryPair};
        t[R::onTertiary] = {P::tertiary, [](const Scheme &s) { return s.dark ? 20.0 : 100.0; }, false, R::tertiary, 7};
        t[R::tertiaryContainer] = {P::tertiary, tertiaryContainerTone, true, kHighest, 1, tertiaryPair};
        t[R::onTertiaryContainer] = {P::tertiary,
                                     [](const Scheme &s) {
                                         return s.fidelity ? foregroundTone(tertiaryContainerTone(s), 4.5) : s.dark ? 90.0 : 30.0;
                                     },
                                     false, R::tertiaryContainer, 4.5};

        const DeltaPair errorPair{R::errorContainer, R::error};
        t[R::error] = {P::error, [](const Scheme &s) { return s.dark ? 80.0 : 40.0; }, true, kHighest, 4.5, errorPair};
        t[R::onError] = {P::error, [](const Scheme &s) { return s.dark ? 20.0 : 100.0; }, false, R::error, 7};
        t[R::errorContainer] = {P::error, [](const Scheme &s) { return s.dark ? 30.0 : 90.0; }, true, kHighest, 1, errorPair};
        t[R::onErrorContainer] = {P::error, [](const Scheme &s) { return s.dark ? 90.0 : 30.0; }, false, R::errorContainer, 4.5};
        return t;
    }();
    return table;
}

const RoleRule &rule(R role) { return rules().at(role); }

// The tone of a role with its contrast and pair constraints applied.
double toneOf(R role, const Scheme &s) {
    // Partners of a pair run through the same computation, each returning its own half, so the two
    // results fit together whichever is asked for first.
    const RoleRule &r = rule(role);
    if (r.pair) {
        // Both pairs keep the container "nearer" to the background and 10 apart.
        constexpr double delta = 10;
        const RoleRule &nearer = rule(r.pair->nearer);
        const RoleRule &farther = rule(r.pair->farther);
        const double bgTone = toneOf(backgroundOf(r, s), s);
        // The direction away from the background: lighter in a dark scheme, darker in a light one.
        const double expansion = s.dark ? 1 : -1;
        double nTone = nearer.tone(s);
        if (color::ratioOfTones(bgTone, nTone) < nearer.contrast)
            nTone = foregroundTone(bgTone, nearer.contrast);
        double fTone = farther.tone(s);
        if (color::ratioOfTones(bgTone, fTone) < farther.contrast)
            fTone = foregroundTone(bgTone, farther.contrast);
        // Moves the farther tone first, and the nearer one only if the end of the scale is in the
        // way. In a dark scheme, a container at 95 with its partner at 80 asks for 105, cut to
        // 100; that is 5 apart, so the container goes back to 90.
        if ((fTone - nTone) * expansion < delta) {
            fTone = std::clamp(nTone + delta * expansion, 0.0, 100.0);
            if ((fTone - nTone) * expansion < delta)
                nTone = std::clamp(fTone - delta * expansion, 0.0, 100.0);
        }
        // Moves tones from 50 up to 60 out of that range, and the partner along if the distance
        // would shrink below 10: in a light scheme 55 and 40 become 49 and 39.
        if (50 <= nTone && nTone < 60) {
            if (expansion > 0) {
                nTone = 60;
                fTone = std::max(fTone, nTone + delta * expansion);
            } else {
                nTone = 49;
                fTone = std::min(fTone, nTone + delta * expansion);
            }
        } else if (50 <= fTone && fTone < 60) {
            fTone = expansion > 0 ? 60 : 49;
        }
        return role == r.pair->nearer ? nTone : fTone;
    }
    double answer = r.tone(s);
    if (!r.background)
        return answer;
    const double bgTone = toneOf(backgroundOf(r, s), s);
    // The ratio may be out of reach. In a light scheme white on a primary of tone 40 has about 6.5
    // of the 7 asked for; no lighter tone exists and black does worse, so foregroundTone returns
    // 100 again.
    if (color::ratioOfTones(bgTone, answer) < r.contrast)
        answer = foregroundTone(bgTone, r.contrast);
    if (r.isBackground && 50 <= answer && answer < 60)
        answer = color::ratioOfTones(49, bgTone) >= r.contrast ? 49 : 60;
    return answer;
}

} // namespace

ColorScheme ColorScheme::fromSeed(Argb seed, bool dark, SchemeVariant variant) {
    const Hct source = Hct::fromArgb(seed);
    const double hue = source.hue(), chroma = source.chroma();
    Scheme s{dark, variant == SchemeVariant::Fidelity, source, {}};
    if (s.fidelity) {
        s.palettes[0] = TonalPalette::of(hue, chroma);
        // Takes off 32 or half, whichever leaves more chroma: 48 gives 24, and 80 gives 48. The
        // two meet at 64.
        s.palettes[1] = TonalPalette::of(hue, std::max(chroma - 32.0, chroma * 0.5));
        s.palettes[2] = TonalPalette::of(fixIfDisliked(temperatureComplement(source)));
        s.palettes[3] = TonalPalette::of(hue, chroma / 8.0);
        s.palettes[4] = TonalPalette::of(hue, chroma / 8.0 + 4.0);
    } else {
        // Here the seed gives nothing but its hue; chromas are fixed, so a dull and a vivid seed
        // of one hue give the same scheme.
        s.palettes[0] = TonalPalette::of(hue, 36.0);
        s.palettes[1] = TonalPalette::of(hue, 16.0);
        s.palettes[2] = TonalPalette::of(color::sanitizeDegrees(hue + 60.0), 24.0);
        s.palettes[3] = TonalPalette::of(hue, 6.0);
        s.palettes[4] = TonalPalette::of(hue, 8.0);
    }
    // The error palette does not depend on the seed or the variant.
    s.palettes[5] = TonalPalette::of(25.0, 84.0);

    ColorScheme scheme;
    scheme._dark = dark;
    for (std::size_t i = 0; i < kColorRoleCount; ++i) {
        const auto role = static_cast<R>(i);
        // Tones are solved per role, but palettes cache them, so roles sharing a palette and a
        // tone get the identical colour.
        scheme._colors[i] = s.palette(rule(role).palette).tone(toneOf(role, s));
    }
    return scheme;
}

} // namespace toolkit
