/*
 * Compares a rendered picture with a stored PNG, pixel by pixel. The rendering is saved first, so
 * it can be looked at whether or not the comparison succeeds. After that the function either
 * stores it as the new reference and returns, or loads the reference and goes through both
 * pictures together.
 */
#include "reference_image.h"

#include "build_paths.h"

#include <QDir>

#include <cstdlib>

::testing::AssertionResult matchesReference(const QImage &rendered, const QString &name) {
    const QString file = name + QStringLiteral(".png");
    // Both pictures are brought to this format because the loop reads their rows as QRgb values.
    const QImage image = rendered.convertToFormat(QImage::Format_ARGB32);
    QDir().mkpath(inBuildFolder(QStringLiteral("tests/seasonal/rendered")));
    image.save(inBuildFolder(QStringLiteral("tests/seasonal/rendered/") + file));
    const QString referencePath = inSourceFolder(QStringLiteral("tests/seasonal/references/") + file);
    // An unset or non-numeric variable reads as 0, which leaves the comparison on.
    if (qEnvironmentVariableIntValue("VELMORA_WRITE_REFERENCES") == 1) {
        QDir().mkpath(inSourceFolder(QStringLiteral("tests/seasonal/references")));
        if (!image.save(referencePath))
            return ::testing::AssertionFailure() << "cannot write " << referencePath.toStdString();
        return ::testing::AssertionSuccess();
    }
    const QImage reference = QImage(referencePath).convertToFormat(QImage::Format_ARGB32);
    // A file that is missing or can't be decoded loads as a null image, and converting that leaves
    // it null.
    if (reference.isNull())
        return ::testing::AssertionFailure() << "no reference picture " << referencePath.toStdString();
    // This must come before the loop, which uses the bounds of one picture to index both.
    if (reference.size() != image.size())
        return ::testing::AssertionFailure() << name.toStdString() << ": size differs from the reference";
    int differing = 0;
    int worst = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto *got = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        const auto *want = reinterpret_cast<const QRgb *>(reference.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // The channel that is furthest off decides for the pixel: a green of 23 against 20
            // gives 3 and counts as differing, even if the rest match. One such pixel fails the
            // test.
            const int delta = std::max({std::abs(qRed(got[x]) - qRed(want[x])), std::abs(qGreen(got[x]) - qGreen(want[x])),
                                        std::abs(qBlue(got[x]) - qBlue(want[x])),
                                        std::abs(qAlpha(got[x]) - qAlpha(want[x]))});
            worst = std::max(worst, delta);
            if (delta > 2)
                ++differing;
        }
    }
    if (differing > 0)
        return ::testing::AssertionFailure() << name.toStdString() << ": " << differing
                                             << " pixels differ from the reference (largest difference " << worst
                                             << ")";
    return ::testing::AssertionSuccess();
}
