#pragma once

#include <cstdint>

namespace toolkit {

using Argb = std::uint32_t;

// A colour in the HCT space (hue and chroma of CAM16 under the default viewing
// conditions, tone = L* of CIELAB), always backed by the nearest displayable sRGB value.
class Hct {
public:
    // The displayable colour closest to the asked hue and chroma at exactly the asked tone.
    static Hct from(double hue, double chroma, double tone);
    static Hct fromArgb(Argb argb);

    Argb argb() const { return _argb; }
    double hue() const { return _hue; }
    double chroma() const { return _chroma; }
    double tone() const { return _tone; }

private:
    explicit Hct(Argb argb);
    Argb _argb;
    double _hue;
    double _chroma;
    double _tone;
};

namespace color {
double yFromLstar(double lstar);
double lstarFromY(double y);
double lstarFromArgb(Argb argb);
Argb argbFromLstar(double lstar);
// The contrast ratio of two tones, from 1 to 21.
double ratioOfTones(double a, double b);
// CIELAB of an sRGB colour.
void labFromArgb(Argb argb, double lab[3]);
double sanitizeDegrees(double degrees);
// Rounding as the reference rules do it: halves towards positive infinity.
double roundHalfUp(double x);
} // namespace color

} // namespace toolkit
