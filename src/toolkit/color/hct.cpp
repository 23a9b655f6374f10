/*
 * Converts packed sRGB colours to hue, chroma and tone and back. One way, the channels are
 * linearised to a 0 to 100 scale and turned into XYZ, from which Cam16 derives hue and chroma,
 * while tone comes from the Y row alone. The other way, solveToArgb tries findResultByJ and falls
 * back to bisectToLimit when the requested chroma lies outside sRGB. Both ways end in the Hct
 * constructor, which measures the packed colour, so an Hct holds the values of the colour
 * obtained, which may differ from those requested.
 */
#include "hct.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

// CAM16 under the default viewing conditions (D65, 200/π · Y(50)/100 adapting
// luminance, L* 50 background, average surround) and the solver that finds the
// sRGB colour of a hue, chroma and tone: first Newton steps on J, else a
// bisection along the edges of the sRGB cube at the tone's luminance.

namespace toolkit {
namespace {

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;

constexpr double kPi = std::numbers::pi;

constexpr Mat3 kSrgbToXyz{{{0.41233895, 0.35762064, 0.18051042},
                           {0.2126, 0.7152, 0.0722},
                           {0.01932141, 0.11916382, 0.95034478}}};
constexpr Vec3 kWhiteD65{95.047, 100.0, 108.883};
// Combines the XYZ conversion, the cone response, the white adaptation and the fl / 100 scaling of
// Cam16::fromArgb in one product. The figures hold only for the default viewing conditions, and
// the matrix after this one is the inverse, so a change in ViewingConditions::make needs both
// recomputed or the solver and Cam16 would disagree.
constexpr Mat3 kScaledDiscountFromLinrgb{{{0.001200833568784504, 0.002389694492170889, 0.0002795742885861124},
                                          {0.0005891086651375999, 0.0029785502573438758, 0.0003270666104008398},
                                          {0.00010146692491640572, 0.0005364214359186694, 0.0032979401770712076}}};
constexpr Mat3 kLinrgbFromScaledDiscount{{{1373.2198709594231, -1100.4251190754821, -7.278681089101213},
                                          {-271.815969077903, 559.6580465940733, -32.46047482791194},
                                          {1.9622899599665666, -57.173814538844006, 308.7233197812385}}};
constexpr Vec3 kYFromLinrgb{0.2126, 0.7152, 0.0722};

// Treats v as a column despite the argument order: each result is one row of m times v.
Vec3 multiply(const Vec3 &v, const Mat3 &m) {
    return {v[0] * m[0][0] + v[1] * m[0][1] + v[2] * m[0][2], v[0] * m[1][0] + v[1] * m[1][1] + v[2] * m[1][2],
            v[0] * m[2][0] + v[1] * m[2][1] + v[2] * m[2][2]};
}

double signum(double x) { return x < 0 ? -1.0 : x == 0 ? 0.0 : 1.0; }
double lerp(double a, double b, double t) { return (1.0 - t) * a + t * b; }

// Cube root with a straight line near black. The branches meet at e, where both give 6/29, which
// is L* 8.
double labF(double t) {
    constexpr double e = 216.0 / 24389.0, kappa = 24389.0 / 27.0;
    return t > e ? std::cbrt(t) : (kappa * t + 16) / 116;
}
// Undoes labF; the boundary test can use the cube because it equals e at the same meeting point.
// For L* 50, ft is 66/116 = 0.569 and the cube 0.184, so Y is 18.4.
double labInvf(double ft) {
    constexpr double e = 216.0 / 24389.0, kappa = 24389.0 / 27.0;
    const double ft3 = ft * ft * ft;
    return ft3 > e ? ft3 : (116 * ft - 16) / kappa;
}

// Takes a level from 0 to 255 and returns linear light from 0 to 100, not 0 to 1; the matrices, Y
// and the gamut checks here share that scale.
double linearized(int component) {
    const double normalized = component / 255.0;
    return normalized <= 0.040449936 ? normalized / 12.92 * 100.0
                                     : std::pow((normalized + 0.055) / 1.055, 2.4) * 100.0;
}
// Keeps the fraction of the 0 to 255 level, which bisectToLimit needs to tell between which
// rounding boundaries a channel lies.
double trueDelinearized(double component) {
    const double normalized = component / 100.0;
    const double d = normalized <= 0.0031308 ? normalized * 12.92 : 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055;
    return d * 255.0;
}
// The clamp absorbs channels slightly outside 0 to 100, such as the 100.01 that findResultByJ
// tolerates.
int delinearized(double component) {
    return std::clamp(static_cast<int>(color::roundHalfUp(trueDelinearized(component))), 0, 255);
}

Argb argbFromRgb(int r, int g, int b) {
    return 0xFF000000u | (Argb(r & 255) << 16) | (Argb(g & 255) << 8) | Argb(b & 255);
}
Argb argbFromLinrgb(const Vec3 &l) { return argbFromRgb(delinearized(l[0]), delinearized(l[1]), delinearized(l[2])); }
Vec3 linrgbFromArgb(Argb argb) {
    return {linearized((argb >> 16) & 255), linearized((argb >> 8) & 255), linearized(argb & 255)};
}

struct ViewingConditions {
    double n, aw, nbb, ncb, c, nc, fl, fLRoot, z;
    Vec3 rgbD;

    // Built on the first call and shared afterwards; initialisation of a local static is
    // thread-safe.
    static const ViewingConditions &standard() {
        static const ViewingConditions vc = make();
        return vc;
    }

    static ViewingConditions make() {
        const Vec3 &xyz = kWhiteD65;
        const double adaptingLuminance = (200.0 / kPi) * color::yFromLstar(50.0) / 100.0;
        const double backgroundLstar = 50.0, surround = 2.0;
        const double rW = xyz[0] * 0.401288 + xyz[1] * 0.650173 + xyz[2] * -0.051461;
        const double gW = xyz[0] * -0.250268 + xyz[1] * 1.204414 + xyz[2] * 0.045854;
        const double bW = xyz[0] * -0.002079 + xyz[1] * 0.048952 + xyz[2] * 0.953127;
        const double f = 0.8 + surround / 10.0;
        // With surround 2.0, f is 1.0, so the first branch is taken with a weight of 1 and c
        // becomes 0.69.
        const double c = f >= 0.9 ? lerp(0.59, 0.69, (f - 0.9) * 10.0) : lerp(0.525, 0.59, (f - 0.8) * 10.0);
        double d = f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0));
        d = std::clamp(d, 0.0, 1.0);
        // d blends full adaptation to the white point (100 / rW) with none (a factor of 1),
        // separately for each cone channel.
        const Vec3 rgbD{d * (100.0 / rW) + 1.0 - d, d * (100.0 / gW) + 1.0 - d, d * (100.0 / bW) + 1.0 - d};
        const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
        const double k4 = k * k * k * k, k4F = 1.0 - k4;
        const double fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance);
        const double n = color::yFromLstar(backgroundLstar) / xyz[1];
        const double z = 1.48 + std::sqrt(n);
        const double nbb = 0.725 / std::pow(n, 0.2);
        const Vec3 factors{std::pow(fl * rgbD[0] * rW / 100.0, 0.42), std::pow(fl * rgbD[1] * gW / 100.0, 0.42),
                           std::pow(fl * rgbD[2] * bW / 100.0, 0.42)};
        const Vec3 rgbA{400.0 * factors[0] / (factors[0] + 27.13), 400.0 * factors[1] / (factors[1] + 27.13),
                        400.0 * factors[2] / (factors[2] + 27.13)};
        // The response of white, by the same weights as p2 in Cam16::fromArgb. Dividing by it
        // there puts white at J 100.
        const double aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * nbb;
        // Filled by position, so the order must match the field declaration: nbb also serves as
        // ncb, and f as nc.
        return {n, aw, nbb, nbb, c, f, fl, std::pow(fl, 0.25), z, rgbD};
    }
};

struct Cam16 {
    double hue, chroma;

    // Runs the model forwards: adapted cone responses are compressed, combined into the opponent
    // axes a and b, and their angle becomes the hue. Black gives zero for every response, hence
    // hue 0 and chroma 0 without a special case.
    static Cam16 fromArgb(Argb argb) {
        const auto &vc = ViewingConditions::standard();
        const Vec3 xyz = multiply(linrgbFromArgb(argb), kSrgbToXyz);
        const double x = xyz[0], y = xyz[1], z = xyz[2];
        const double rC = 0.401288 * x + 0.650173 * y - 0.051461 * z;
        const double gC = -0.250268 * x + 1.204414 * y + 0.045854 * z;
        const double bC = -0.002079 * x + 0.048952 * y + 0.953127 * z;
        const double rD = vc.rgbD[0] * rC, gD = vc.rgbD[1] * gC, bD = vc.rgbD[2] * bC;
        // The power is taken of the magnitude and the sign restored below, since a negative base
        // with a fractional exponent would give NaN.
        const double rAF = std::pow(vc.fl * std::abs(rD) / 100.0, 0.42);
        const double gAF = std::pow(vc.fl * std::abs(gD) / 100.0, 0.42);
        const double bAF = std::pow(vc.fl * std::abs(bD) / 100.0, 0.42);
        const double rA = signum(rD) * 400.0 * rAF / (rAF + 27.13);
        const double gA = signum(gD) * 400.0 * gAF / (gAF + 27.13);
        const double bA = signum(bD) * 400.0 * bAF / (bAF + 27.13);
        const double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
        const double b = (rA + gA - 2.0 * bA) / 9.0;
        const double u = (20.0 * rA + 20.0 * gA + 21.0 * bA) / 20.0;
        const double p2 = (40.0 * rA + 20.0 * gA + bA) / 20.0;
        const double atanDegrees = std::atan2(b, a) * 180.0 / kPi;
        const double hue = atanDegrees < 0 ? atanDegrees + 360.0 : atanDegrees >= 360 ? atanDegrees - 360.0 : atanDegrees;
        const double ac = p2 * vc.nbb;
        const double j = 100.0 * std::pow(ac / vc.aw, vc.c * vc.z);
        const double huePrime = hue < 20.14 ? hue + 360 : hue;
        const double eHue = 0.25 * (std::cos(huePrime * kPi / 180.0 + 2.0) + 3.8);
        const double p1 = 50000.0 / 13.0 * eHue * vc.nc * vc.ncb;
        // The 0.305 keeps the divisor above zero for black, where u is 0.
        const double t = p1 * std::sqrt(a * a + b * b) / (u + 0.305);
        const double alpha = std::pow(t, 0.9) * std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
        return {hue, alpha * std::sqrt(j / 100.0)};
    }
};

// The solver.

double sanitizeRadians(double angle) { return std::fmod(angle + kPi * 8, kPi * 2); }

// The compression used in Cam16::fromArgb, without fl because kScaledDiscountFromLinrgb has
// already applied it.
double chromaticAdaptation(double component) {
    const double af = std::pow(std::abs(component), 0.42);
    return signum(component) * 400.0 * af / (af + 27.13);
}

// The hue in radians, from -π to π, whereas the target hue runs from 0 to 2π. The two are
// therefore compared through areInCyclicOrder, which works on wrapped differences.
double hueOf(const Vec3 &linrgb) {
    const Vec3 sd = multiply(linrgb, kScaledDiscountFromLinrgb);
    const double rA = chromaticAdaptation(sd[0]), gA = chromaticAdaptation(sd[1]), bA = chromaticAdaptation(sd[2]);
    return std::atan2((rA + gA - 2.0 * bA) / 9.0, (11.0 * rA + -12.0 * gA + bA) / 11.0);
}

// Whether b comes before c when turning upwards from a. For 350°, 10° and 30° the turns are 20°
// and 40°, so it holds across zero. When a equals c the second turn is 0 and the answer is false
// for whatever b.
bool areInCyclicOrder(double a, double b, double c) { return sanitizeRadians(b - a) < sanitizeRadians(c - a); }

// The point on the line through source and target whose given axis equals coordinate. The two must
// differ on that axis, or this divides by zero; bisectToLimit skips axes on which its ends agree.
Vec3 setCoordinate(const Vec3 &source, double coordinate, const Vec3 &target, int axis) {
    const double t = (coordinate - source[axis]) / (target[axis] - source[axis]);
    return {source[0] + (target[0] - source[0]) * t, source[1] + (target[1] - source[1]) * t,
            source[2] + (target[2] - source[2]) * t};
}

bool isBounded(double x) { return 0.0 <= x && x <= 100.0; }

// The n-th of the 12 edges of the sRGB cube crossed at luminance y, or none (-1).
Vec3 nthVertex(double y, int n) {
    // Edges 0 to 3 run along red, 4 to 7 along green and 8 to 11 along blue, with the other two
    // channels fixed at 0 or 100. The free channel is solved from the luminance sum. For y = 50
    // and n = 5, red is 100 and blue 0, so green is (50 - 21.26) / 0.7152 = 40.2, a valid
    // crossing.
    const double kR = kYFromLinrgb[0], kG = kYFromLinrgb[1], kB = kYFromLinrgb[2];
    const double coordA = n % 4 <= 1 ? 0.0 : 100.0;
    const double coordB = n % 2 == 0 ? 0.0 : 100.0;
    if (n < 4) {
        const double r = (y - coordA * kG - coordB * kB) / kR;
        return isBounded(r) ? Vec3{r, coordA, coordB} : Vec3{-1, -1, -1};
    }
    if (n < 8) {
        const double g = (y - coordB * kR - coordA * kB) / kG;
        return isBounded(g) ? Vec3{coordB, g, coordA} : Vec3{-1, -1, -1};
    }
    const double b = (y - coordA * kR - coordB * kG) / kB;
    return isBounded(b) ? Vec3{coordA, coordB, b} : Vec3{-1, -1, -1};
}

// The crossings are the corners of the polygon that the plane of luminance y cuts out of the cube.
// Each corner that falls between the current ends replaces one of them, so that the target hue
// stays between left and right; what remains is the polygon side spanning that hue.
std::array<Vec3, 2> bisectToSegment(double y, double targetHue) {
    Vec3 left{-1, -1, -1}, right = left;
    double leftHue = 0.0, rightHue = 0.0;
    bool initialized = false, uncut = true;
    for (int n = 0; n < 12; ++n) {
        const Vec3 mid = nthVertex(y, n);
        // A real crossing has no negative channel, so the first one is enough to recognise the
        // marker.
        if (mid[0] < 0)
            continue;
        const double midHue = hueOf(mid);
        if (!initialized) {
            left = right = mid;
            leftHue = rightHue = midHue;
            initialized = true;
            continue;
        }
        // After the first corner both ends coincide, and areInCyclicOrder is false for an empty
        // arc. uncut lets the second corner through without the test, otherwise no corner would
        // ever be accepted.
        if (uncut || areInCyclicOrder(leftHue, midHue, rightHue)) {
            uncut = false;
            if (areInCyclicOrder(leftHue, targetHue, midHue)) {
                right = mid;
                rightHue = midHue;
            } else {
                left = mid;
                leftHue = midHue;
            }
        }
    }
    return {left, right};
}

// The linear sRGB values at the 255 boundaries between neighbouring 8-bit levels.
double criticalPlane(int i) {
    const double normalized = (i + 0.5) / 255.0;
    return normalized <= 0.040449936 ? normalized / 12.92 * 100.0 : std::pow((normalized + 0.055) / 1.055, 2.4) * 100.0;
}

// Finds the colour at the gamut's edge for this hue and luminance; chroma is not an input.
// Luminance is a linear sum of the channels, so points between the two ends keep y while the
// segment is narrowed, one axis after another, until its ends are at most one rounding boundary
// apart.
Vec3 bisectToLimit(double y, double targetHue) {
    auto [left, right] = bisectToSegment(y, targetHue);
    double leftHue = hueOf(left);
    for (int axis = 0; axis < 3; ++axis) {
        if (left[axis] == right[axis])
            continue;
        int lPlane, rPlane;
        if (left[axis] < right[axis]) {
            // Boundary k lies at level k + 0.5, hence the subtraction. Rounding outwards makes the
            // planes enclose the segment: levels 10.2 and 20.7 give planes 9 and 21.
            lPlane = static_cast<int>(std::floor(trueDelinearized(left[axis]) - 0.5));
            rPlane = static_cast<int>(std::ceil(trueDelinearized(right[axis]) - 0.5));
        } else {
            lPlane = static_cast<int>(std::ceil(trueDelinearized(left[axis]) - 0.5));
            rPlane = static_cast<int>(std::floor(trueDelinearized(right[axis]) - 0.5));
        }
        // The widest range is -1 to 255, a span of 256, which eight halvings reduce to 1. The
        // middle plane then stays within 0 to 254.
        for (int i = 0; i < 8 && std::abs(rPlane - lPlane) > 1; ++i) {
            const int mPlane = static_cast<int>(std::floor((lPlane + rPlane) / 2.0));
            const Vec3 mid = setCoordinate(left, criticalPlane(mPlane), right, axis);
            const double midHue = hueOf(mid);
            if (areInCyclicOrder(leftHue, targetHue, midHue)) {
                right = mid;
                rPlane = mPlane;
            } else {
                left = mid;
                leftHue = midHue;
                lPlane = mPlane;
            }
        }
    }
    return {(left[0] + right[0]) / 2, (left[1] + right[1]) / 2, (left[2] + right[2]) / 2};
}

double inverseChromaticAdaptation(double adapted) {
    const double adaptedAbs = std::abs(adapted);
    // Solves the compression for af. A magnitude above 400 has no inverse and makes the quotient
    // negative; the maximum turns that into 0 before the fractional power.
    const double base = std::max(0.0, 27.13 * adaptedAbs / (400.0 - adaptedAbs));
    return signum(adapted) * std::pow(base, 1.0 / 0.42);
}

// Newton's method on J; 0 when it leaves the sRGB gamut.
Argb findResultByJ(double hueRadians, double chroma, double y) {
    const auto &vc = ViewingConditions::standard();
    // Only a starting guess; for y = 18.4 it is about 47.
    double j = std::sqrt(y) * 11.0;
    const double tInnerCoeff = 1 / std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    const double eHue = 0.25 * (std::cos(hueRadians + 2.0) + 3.8);
    const double p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
    const double hSin = std::sin(hueRadians), hCos = std::cos(hueRadians);
    for (int round = 0; round < 5; ++round) {
        const double jNormalized = j / 100.0;
        const double alpha = chroma == 0.0 || j == 0.0 ? 0.0 : chroma / std::sqrt(jNormalized);
        // Reverses the last steps of Cam16::fromArgb: from chroma and J back to alpha, then to t.
        const double t = std::pow(alpha * tInnerCoeff, 1.0 / 0.9);
        const double ac = vc.aw * std::pow(jNormalized, 1.0 / vc.c / vc.z);
        const double p2 = ac / vc.nbb;
        const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11 * t * hCos + 108.0 * t * hSin);
        const double a = gamma * hCos, b = gamma * hSin;
        // Solves the p2, a and b equations of Cam16::fromArgb for the three compressed responses.
        const double rA = (460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0;
        const double gA = (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0;
        const double bA = (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0;
        const Vec3 linrgb = multiply({inverseChromaticAdaptation(rA), inverseChromaticAdaptation(gA),
                                      inverseChromaticAdaptation(bA)},
                                     kLinrgbFromScaledDiscount);
        // A negative channel means that no displayable colour has this hue and chroma at the
        // current J, so the caller falls back to bisection.
        if (linrgb[0] < 0 || linrgb[1] < 0 || linrgb[2] < 0)
            return 0;
        const double fnj = kYFromLinrgb[0] * linrgb[0] + kYFromLinrgb[1] * linrgb[1] + kYFromLinrgb[2] * linrgb[2];
        if (fnj <= 0)
            return 0;
        // The fifth round is accepted however close it came; earlier ones must be within 0.002 of
        // the wanted luminance.
        if (round == 4 || std::abs(fnj - y) < 0.002) {
            if (linrgb[0] > 100.01 || linrgb[1] > 100.01 || linrgb[2] > 100.01)
                return 0;
            return argbFromLinrgb(linrgb);
        }
        // Takes luminance as growing with the square of J, so the slope is 2 * fnj / j. With j =
        // 50, fnj = 20 and y = 18 the next j is 50 - 2 * 50 / 40 = 47.5.
        j = j - (fnj - y) * j / (2 * fnj);
    }
    return 0;
}

Argb solveToArgb(double hueDegrees, double chroma, double lstar) {
    // Without chroma, or at black or white, hue has no effect and a grey is the answer. Tones
    // outside 0 to 100 also end here, where delinearized clamps them to black or white.
    if (chroma < 0.0001 || lstar < 0.0001 || lstar > 99.9999)
        return color::argbFromLstar(lstar);
    const double hueRadians = color::sanitizeDegrees(hueDegrees) / 180 * kPi;
    const double y = color::yFromLstar(lstar);
    // 0 can stand for failure because a solved colour, even black, carries alpha 255.
    if (const Argb exact = findResultByJ(hueRadians, chroma, y))
        return exact;
    return argbFromLinrgb(bisectToLimit(y, hueRadians));
}

} // namespace

namespace color {

double yFromLstar(double lstar) { return 100.0 * labInvf((lstar + 16.0) / 116.0); }
double lstarFromY(double y) { return labF(y / 100.0) * 116.0 - 16.0; }
double lstarFromArgb(Argb argb) { return 116.0 * labF(multiply(linrgbFromArgb(argb), kSrgbToXyz)[1] / 100.0) - 16.0; }
Argb argbFromLstar(double lstar) {
    const int component = delinearized(yFromLstar(lstar));
    return argbFromRgb(component, component, component);
}
double ratioOfTones(double a, double b) {
    const double ya = yFromLstar(std::clamp(a, 0.0, 100.0)), yb = yFromLstar(std::clamp(b, 0.0, 100.0));
    // The 5 added to each side bounds the ratio: tones 100 and 0 give 105 / 5 = 21, equal tones
    // give 1.
    return (std::max(ya, yb) + 5.0) / (std::min(ya, yb) + 5.0);
}
void labFromArgb(Argb argb, double lab[3]) {
    const Vec3 xyz = multiply(linrgbFromArgb(argb), kSrgbToXyz);
    const double fx = labF(xyz[0] / kWhiteD65[0]), fy = labF(xyz[1] / kWhiteD65[1]), fz = labF(xyz[2] / kWhiteD65[2]);
    lab[0] = 116.0 * fy - 16;
    lab[1] = 500.0 * (fx - fy);
    lab[2] = 200.0 * (fy - fz);
}
// Differs from std::round on negative halves: -0.5 becomes 0, not -1.
double roundHalfUp(double x) { return std::floor(x + 0.5); }

double sanitizeDegrees(double degrees) {
    // fmod keeps the sign of its input, so -30 stays -30 and the next line turns it into 330.
    degrees = std::fmod(degrees, 360.0);
    return degrees < 0 ? degrees + 360.0 : degrees;
}

} // namespace color

Hct Hct::from(double hue, double chroma, double tone) { return Hct(solveToArgb(hue, chroma, tone)); }
Hct Hct::fromArgb(Argb argb) { return Hct(argb); }

// Alpha is forced to opaque, so a translucent input loses its transparency here.
Hct::Hct(Argb argb) : _argb(argb | 0xFF000000u) {
    const Cam16 cam = Cam16::fromArgb(_argb);
    _hue = cam.hue;
    _chroma = cam.chroma;
    _tone = color::lstarFromArgb(_argb);
}

} // namespace toolkit
