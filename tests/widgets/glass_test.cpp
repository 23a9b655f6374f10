#include "widgets/glass.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QTest>

namespace {

// A backdrop of one colour on its left half and white on its right.
class ShellGlassSwatch : public QWidget {
public:
    ShellGlassSwatch(QColor colour, QWidget *parent) : QWidget(parent), colour(colour) {}
    QColor colour;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.fillRect(QRect(0, 0, width() / 2, height()), colour);
    }
};

// What the glass shows at its centre.
QColor glassCentre(QWidget &window, const QWidget &glass) {
    return window.grab().toImage().pixelColor(glass.geometry().center() - QPoint(60, 0));
}

} // namespace

// The backdrop is drawn and blurred again only when what lies under the
// glass has changed: repainting the glass, the whole window or a backdrop
// that stays the same costs no blur, nor does a change away from the glass.
TEST(ShellGlass, BlursTheBackdropAgainOnlyWhenItChanges) {
    QWidget window;
    window.resize(480, 320);
    auto *below = new ShellGlassSwatch(Qt::red, &window);
    below->setGeometry(window.rect());
    auto *away = new ShellGlassSwatch(Qt::blue, &window);
    away->setGeometry(0, 0, 80, 40);
    auto *label = new QLabel(QStringLiteral("glass"));
    auto *glass = new GlassPane(18, label, &window);
    glass->setGeometry(140, 180, 200, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    const int first = glass->backdrop().blurs();
    ASSERT_GE(first, 1);

    struct Step {
        const char *what;
        std::function<void()> act;
        int newBlurs;
    };
    const QList<Step> steps{
        {"the glass repaints", [&] { glass->update(); }, 0},
        {"its child changes", [&] { label->setText(QStringLiteral("other")); }, 0},
        {"the whole window repaints", [&] { window.update(); }, 0},
        {"the backdrop repaints unchanged", [&] { below->update(); }, 0},
        {"a widget away from the glass changes", [&] { away->colour = Qt::green; away->update(); }, 0},
        {"the backdrop changes under the glass", [&] { below->colour = Qt::green; below->update(); }, 1},
        {"the glass moves over other pixels", [&] { glass->move(260, 180); }, 1},
    };
    int blurs = first;
    for (const Step &step : steps) {
        step.act();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(glass->backdrop().blurs() - blurs, step.newBlurs) << step.what;
        blurs = glass->backdrop().blurs();
    }
}

// The glass shows its backdrop through its fill, and follows it.
TEST(ShellGlass, ShowsWhatLiesBehind) {
    QWidget window;
    window.resize(480, 320);
    auto *below = new ShellGlassSwatch(Qt::red, &window);
    below->setGeometry(window.rect());
    auto *glass = new GlassPane(18, nullptr, &window);
    glass->setGeometry(120, 100, 240, 120);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QColor red = glassCentre(window, *glass);
    EXPECT_GT(red.red(), red.green() + 40);
    below->colour = Qt::green;
    below->update();
    QCoreApplication::processEvents();
    const QColor green = glassCentre(window, *glass);
    EXPECT_GT(green.green(), green.red() + 40);
}

// A box blur of a single bright pixel spreads it evenly around and keeps its energy.
TEST(ShellGlass, BlurSpreadsAPointSymmetrically) {
    QImage image(41, 41, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setPixelColor(20, 20, QColor(255, 255, 255, 255));
    blurImage(image, 3);
    EXPECT_LT(image.pixelColor(20, 20).alpha(), 255);
    EXPECT_GT(image.pixelColor(20, 20).alpha(), 0);
    EXPECT_EQ(image.pixelColor(15, 20).alpha(), image.pixelColor(25, 20).alpha());
    EXPECT_EQ(image.pixelColor(20, 15).alpha(), image.pixelColor(20, 25).alpha());
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << "far corners stay clear";
}
