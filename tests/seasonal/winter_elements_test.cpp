/*
 * Checks the winter look with Google Test: which picture and title style are chosen, when widgets
 * rebuild, and what they paint and let the pointer reach. Tests of the widgets run in a fixture
 * that installs a fake KitState as the current one; changing its season flag and emitting
 * changed() is how a living widget learns of the season. The theme is shared by the whole process,
 * so a test sets it before building or grabbing what depends on it. Several checks follow a season
 * change without running the event loop, so those rebuilds have to happen inside the signal.
 */
#include "build_paths.h"
#include "seasonal/snow_fall.h"
#include "seasonal/winter_elements.h"
#include "seasonal/winter_empty.h"
#include "seasonal/winter_look.h"
#include "toolkit/theme.h"
#include "widgets/chat_list_parts.h"

#include "app_assets.h"
#include "fake_kit_state.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

using seasonal::WinterBackdrop;
using toolkit::ColorRole;
using seasonal::WinterChip;
using seasonal::WinterEmpty;

namespace {

// Replaces the process-wide theme and leaves it in place afterwards. The seed and variant are
// fixed, so two calls differ only in light or dark.
void useTheme(bool dark) {
    toolkit::Theme::setCurrent(
        toolkit::Theme(toolkit::ColorScheme::fromSeed(0xFF3D5AFE, dark, toolkit::SchemeVariant::TonalSpot), false));
}

class WinterElements : public ::testing::Test {
protected:
    void SetUp() override {
        // Tests that loop over both themes end on the dark one, so each fixture test starts again
        // from light.
        useTheme(false);
        KitState::setCurrent(&state);
    }
    // The state is a member of the fixture and dies with it, so the shared pointer has to be
    // cleared first or it would dangle.
    void TearDown() override { KitState::setCurrent(nullptr); }

    // The flag is written before the signal, so a slot that reads the state during changed() sees
    // the new value. The signal goes out even when the value stays the same.
    void setSeason(bool on) {
        state.season = on;
        Q_EMIT state.changed();
    }

    FakeKitState state;
    AppAssetsFolder assets{appAssetsFolder()};
};

// Needs no fixture, because the dark flag is passed in instead of being read from the current
// theme.
TEST(WinterLook, PicturesFollowTheTheme) {
    EXPECT_EQ(seasonal::winterAsset(QStringLiteral("head"), true), QStringLiteral("assets/winter/night_head.webp"));
    EXPECT_EQ(seasonal::winterAsset(QStringLiteral("head"), false), QStringLiteral("assets/winter/dawn_head.webp"));
    EXPECT_EQ(seasonal::winterAsset(QStringLiteral("tree"), true), QStringLiteral("assets/winter/night_tree.webp"));
}

TEST(WinterLook, LandscapeByTheShapeOfTheArea) {
    struct Case {
        QSizeF area;
        double inset;
        const char *name;
    };
    // The ratio is width / (height + inset), and up to 0.75 it is "phone". 600/800 is exactly 0.75
    // and still counts, 601/800 is just over it, and 700/(600+400) = 0.7 is "phone" although
    // 700/600 alone would be "wide".
    const Case cases[] = {
        {{1000, 700}, 0, "wide"}, {{400, 800}, 0, "phone"}, {{600, 800}, 0, "phone"},  // exactly 0.75
        {{601, 800}, 0, "wide"},  {{700, 600}, 400, "phone"},  // the keyboard's inset counts as height
    };
    for (const Case &c : cases)
        EXPECT_EQ(seasonal::landscapeName(c.area, c.inset), QLatin1String(c.name)) << c.area.width() << "x" << c.area.height();
}

TEST(WinterLook, OffWithoutAnApplicationState) {
    // Set explicitly because this test runs outside the fixture and must not depend on what ran
    // before it.
    KitState::setCurrent(nullptr);
    QWidget place;
    EXPECT_FALSE(seasonal::winterOn(&place));
}

// The callback gets the new value only on a real change. Creating the watch calls nothing, and of
// the four signals the first and third repeat the known value, which leaves {true, false}.
TEST_F(WinterElements, WatchRebuildsOnlyWhenTheSeasonChanges) {
    QWidget place;
    QList<bool> rebuilds;
    seasonal::WinterWatch watch(&place, [&](bool on) { rebuilds.append(on); });
    EXPECT_FALSE(watch.on());
    Q_EMIT state.changed();
    setSeason(true);
    Q_EMIT state.changed();
    setSeason(false);
    EXPECT_EQ(rebuilds, (QList<bool>{true, false}));
}

TEST_F(WinterElements, SectionTitleStyle) {
    for (const bool dark : {false, true}) {
        useTheme(dark);
        const seasonal::SectionTitleStyle winter = seasonal::sectionTitleStyle(true);
        EXPECT_EQ(winter.font.pixelSize(), 32);
        EXPECT_EQ(winter.font.weight(), QFont::ExtraBold);
        // -0.4 is -25.6 steps of 1/64, so the stored value can only be a neighbour such as -26/64
        // = -0.40625; the tolerance of 0.01 covers that.
        EXPECT_NEAR(winter.font.letterSpacing(), -0.4, 0.01);  // in 1/64 pixel steps
        EXPECT_DOUBLE_EQ(winter.lineHeight, 1.2);
        EXPECT_EQ(winter.color.rgba(), dark ? 0xFFFFFFFFu : 0xFF17233Bu);
        // Outside the season the colour is taken from the current theme, which is why the theme is
        // set at the top of each round.
        EXPECT_EQ(seasonal::sectionTitleStyle(false).color, toolkit::Theme::current().color(toolkit::ColorRole::onSurface));
    }
}

TEST_F(WinterElements, EmptyStateShowsTheIconDiscOnlyOutsideTheSeason) {
    WinterEmpty empty(QStringLiteral("Nothing here"), QStringLiteral("No chats"), QStringLiteral("chat"));
    empty.resize(400, 600);
    empty.show();
    EXPECT_NE(empty.findChild<QWidget *>(QStringLiteral("empty-icon")), nullptr);
    EXPECT_EQ(empty.findChild<seasonal::WinterVignette *>(), nullptr);
    setSeason(true);
    // Lets the layout run, so that the sizes and positions read below are final.
    QCoreApplication::processEvents();
    EXPECT_TRUE(empty.winter());
    EXPECT_EQ(empty.findChild<QWidget *>(QStringLiteral("empty-icon")), nullptr);
    auto *vignette = empty.findChild<seasonal::WinterVignette *>();
    ASSERT_NE(vignette, nullptr);
    EXPECT_EQ(vignette->size(), QSize(220, 220));
    // Both positions are mapped into the outer widget, since the two may have different parents.
    // With the vignette's top at y = 100 the title must start at 301 or lower, which allows it to
    // overlap the 220 pixel picture by less than 20.
    EXPECT_GT(empty.findChild<QLabel *>(QStringLiteral("empty-title"))->mapTo(&empty, QPoint()).y(),
              vignette->mapTo(&empty, QPoint()).y() + 200) << "under the vignette";
    setSeason(false);
    // No events are processed before this check, so the icon must be back by the time the signal
    // returns.
    EXPECT_NE(empty.findChild<QWidget *>(QStringLiteral("empty-icon")), nullptr);
}

TEST_F(WinterElements, EmptyStateWithoutTitleShowsTheTextAloneWithItsButton) {
    for (const bool season : {false, true}) {
        // Set before the widget is built, so this covers the season read at construction and not a
        // later switch.
        setSeason(season);
        // Made anew in each round, because the empty state adopts the button and deletes it
        // together with its other children.
        auto *button = new QPushButton(QStringLiteral("Start"));
        WinterEmpty empty(QStringLiteral("Nothing here"), {}, QStringLiteral("chat"), button);
        empty.resize(400, 600);
        empty.show();
        EXPECT_EQ(empty.findChild<QWidget *>(QStringLiteral("empty-icon")), nullptr) << season;
        EXPECT_EQ(empty.findChild<QLabel *>(QStringLiteral("empty-title")), nullptr) << season;
        auto *text = empty.findChild<QLabel *>(QStringLiteral("empty-text"));
        ASSERT_NE(text, nullptr);
        QCoreApplication::processEvents();
        EXPECT_TRUE(button->isVisible()) << season;
        EXPECT_GT(button->mapTo(&empty, QPoint(0, 0)).y(), text->mapTo(&empty, QPoint(0, 0)).y()) << season;
    }
}

// A season change rebuilds the content twice here, but the button belongs to the caller's design
// and must be carried over: the same object, still visible, not a copy.
TEST_F(WinterElements, EmptyStateKeepsItsButtonAcrossTheSeason) {
    auto *button = new QPushButton(QStringLiteral("Start"));
    WinterEmpty empty(QStringLiteral("Nothing here"), QStringLiteral("No chats"), {}, button);
    empty.show();
    setSeason(true);
    setSeason(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(empty.findChild<QPushButton *>(), button);
    EXPECT_TRUE(button->isVisible());
}

TEST_F(WinterElements, BackdropKeepsItsChildAndItsState) {
    auto *child = new QWidget;
    auto *column = new QVBoxLayout(child);
    auto *field = new QLineEdit;
    column->addWidget(field);
    auto *scroll = new QScrollArea;
    auto *tall = new QWidget;
    tall->setMinimumHeight(2000);
    scroll->setWidget(tall);
    column->addWidget(scroll);
    WinterBackdrop backdrop(false, child);
    backdrop.resize(400, 500);
    backdrop.show();
    EXPECT_EQ(child->objectName(), QStringLiteral("winter-child"));
    field->setText(QStringLiteral("half written"));
    // Set only after show(), because a scroll bar clamps its value to its range and the range
    // follows from the laid-out viewport. The 2000 pixel content in a 500 pixel window leaves
    // ample room for 300.
    scroll->verticalScrollBar()->setValue(300);
    // Starts from off and ends on on, so the decorations are created, removed and created a second
    // time around the same child.
    for (const bool on : {true, false, true}) {
        backdrop.setOn(on);
        EXPECT_EQ(backdrop.isOn(), on);
        EXPECT_EQ(backdrop.findChild<seasonal::WinterLandscape *>() != nullptr, on);
        EXPECT_EQ(backdrop.findChild<seasonal::SnowFall *>() != nullptr, on);
        EXPECT_EQ(backdrop.child(), child);
        EXPECT_EQ(field->text(), QStringLiteral("half written"));
        EXPECT_EQ(scroll->verticalScrollBar()->value(), 300);
        EXPECT_EQ(child->geometry(), backdrop.rect());
    }
}

TEST_F(WinterElements, BackdropPassesTheBareAreaThroughAndTheContentTakesItsTaps) {
    auto *child = new QWidget;
    auto *button = new QPushButton(QStringLiteral("Tap"), child);
    button->setGeometry(20, 20, 100, 40);
    WinterBackdrop backdrop(true, child);
    backdrop.resize(400, 500);
    backdrop.show();
    int taps = 0;
    QObject::connect(button, &QPushButton::clicked, [&taps] { ++taps; });
    // The click goes to whatever lies at (40, 30), not straight to the button, so a decoration on
    // top would swallow it and the count would stay 0.
    QTest::mouseClick(backdrop.childAt(QPoint(40, 30)), Qt::LeftButton);
    EXPECT_EQ(taps, 1);
    // Bare backdrop: only the content's own area, never a decoration.
    EXPECT_EQ(backdrop.childAt(QPoint(300, 400)), child);
    // childAt() skips widgets that are transparent for the mouse. With the content out of the way,
    // a null result shows that neither landscape nor snow catches the pointer.
    child->setAttribute(Qt::WA_TransparentForMouseEvents);
    EXPECT_EQ(backdrop.childAt(QPoint(300, 400)), nullptr);
}

TEST_F(WinterElements, ChipOffLooksExactlyLikeItsLabel) {
    auto *label = new QLabel(QStringLiteral("Today"));
    WinterChip chip(false, label);
    chip.show();
    QLabel alone(QStringLiteral("Today"));
    alone.resize(chip.size());
    alone.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(chip.sizeHint(), label->sizeHint());
    EXPECT_EQ(label->geometry(), chip.rect());
    // Compares pixel by pixel with a plain label of the same size, so even a faint background or a
    // shifted letter fails.
    EXPECT_TRUE(chip.grab().toImage() == alone.grab().toImage());
    chip.setOn(true);
    // Switched on, the chip adds 20 to the width and 6 to the height; a 40x16 label would give
    // 60x22.
    EXPECT_EQ(chip.sizeHint(), label->sizeHint() + QSize(20, 6));
}

TEST_F(WinterElements, HeaderAndLandscapeUseTheThemesPictures) {
    for (const bool dark : {false, true}) {
        useTheme(dark);
        seasonal::WinterLandscape landscape;
        landscape.resize(1000, 700);
        // grab() paints at once without showing the widget, so the source is read after a paint at
        // the current size.
        landscape.grab();
        EXPECT_EQ(landscape.source(),
                  dark ? QStringLiteral("assets/winter/night_wide.webp") : QStringLiteral("assets/winter/dawn_wide.webp"));
        landscape.resize(400, 800);
        landscape.grab();
        EXPECT_EQ(landscape.pictureName(), QStringLiteral("phone"));
        EXPECT_TRUE(landscape.source().endsWith(QStringLiteral("_phone.webp")));
    }
}

TEST_F(WinterElements, AppBarHoldsTheTitleAndActionsOverTheHeader) {
    useTheme(true);
    auto *action = new QPushButton(QStringLiteral("Search"));
    auto *title = new QLabel(QStringLiteral("Settings"));
    seasonal::WinterAppBar bar(title, {action});
    bar.resize(600, 84);
    bar.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(bar.height(), 84);
    EXPECT_NE(bar.findChild<seasonal::WinterHeader *>(), nullptr);
    EXPECT_EQ(title->font().pixelSize(), 32);
    EXPECT_EQ(title->palette().color(QPalette::WindowText).rgba(), 0xFFFFFFFFu);
    // geometry() is relative to the parent, so this comparison relies on title and action sharing
    // one.
    EXPECT_LT(title->geometry().left(), action->geometry().left());
    EXPECT_GT(action->geometry().right(), 500);
    EXPECT_EQ(bar.childAt(action->geometry().center()), action);
}

// The large header of the conversation, contact and call lists: in the winter look the winter header lies
// behind everything and the large title takes the section-title style's winter colour; outside it the surface
// and the on-surface colour. The title is announced as a heading.
TEST_F(WinterElements, ListHeaderLaysTheWinterHeaderBehindItsTitle) {
    for (const bool dark : {false, true}) {
        useTheme(dark);
        const toolkit::Theme &theme = toolkit::Theme::current();
        for (const bool winter : {false, true}) {
            ChatListHeader header(0, winter);
            header.setTitle(QStringLiteral("Conversations"));
            header.resize(420, header.maxExtent());
            // Without an alpha channel each pixel reads as opaque and can be compared directly
            // with QColor::rgb().
            const QImage painted = header.grab().toImage().convertToFormat(QImage::Format_RGB32);
            EXPECT_EQ(QAccessible::queryAccessibleInterface(&header)->role(), QAccessible::Heading);
            EXPECT_EQ(header.maxExtent(), 60 + (winter ? 54 : 46));

            // Above the title: the winter header as it paints by itself, or the bare surface.
            seasonal::WinterHeader alone;
            alone.resize(header.size());
            const QImage expected = winter ? alone.grab().toImage().convertToFormat(QImage::Format_RGB32) : QImage();
            // The title takes 46 rows ending 2 above the bottom: in winter it starts at 114 - 48 =
            // 66, otherwise at 106 - 48 = 58.
            const int titleTop = header.maxExtent() - 2 - 46;
            for (int y = 0; y < titleTop; y += 7)
                for (int x = 0; x < header.width(); x += 13)
                    ASSERT_EQ(painted.pixel(x, y), winter ? expected.pixel(x, y) : theme.color(ColorRole::surface).rgb())
                        << (dark ? "dark " : "light ") << winter << " at " << x << "," << y;

            // The title's letters in the style's colour and about as wide as the style measures them.
            const seasonal::SectionTitleStyle style = seasonal::sectionTitleStyle(winter);
            EXPECT_EQ(style.font.pixelSize(), 32);
            EXPECT_EQ(style.color, winter ? seasonal::winterForeground(dark) : theme.color(ColorRole::onSurface));
            // Start values that no pixel can produce: if no letter is found, right stays below
            // left and the assertion after the loop stops the test.
            int left = header.width();
            int right = -1;
            for (int y = titleTop; y < header.maxExtent() - 2; ++y)
                for (int x = 0; x < header.width(); ++x)
                    if (painted.pixel(x, y) == style.color.rgb()) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
            ASSERT_GE(right, left) << "no letter in the title's colour";
            // Only pixels in the exact colour count, so softened edges and the space beside the
            // outer letters are missing from the measured width; hence the tolerance of 6.
            EXPECT_NEAR(right - left, QFontMetrics(style.font).horizontalAdvance(QStringLiteral("Conversations")), 6);
        }
    }
}

} // namespace

namespace {

TEST_F(WinterElements, TheBlurLiesBehindAPageOnlyInTheSeason) {
    QWidget page;
    auto *content = new QPushButton(QStringLiteral("Hang up"), &page);
    content->setGeometry(10, 10, 100, 40);
    page.resize(400, 600);
    seasonal::WinterBlur::behindInSeason(&page);
    page.show();
    EXPECT_EQ(page.findChild<seasonal::WinterBlur *>(), nullptr);
    setSeason(true);
    auto *blur = page.findChild<seasonal::WinterBlur *>();
    ASSERT_NE(blur, nullptr);
    EXPECT_EQ(blur->geometry(), page.rect());
    // Qt paints children in list order, the first one lowest. The button was added earlier, so the
    // blur has to be moved below it.
    EXPECT_EQ(page.children().indexOf(blur), 0) << "behind everything on the page";
    EXPECT_EQ(page.childAt(QPoint(300, 300)), nullptr) << "the pointer passes";
    EXPECT_EQ(page.childAt(QPoint(20, 20)), content);
    page.resize(500, 700);
    EXPECT_EQ(blur->geometry(), page.rect());
    setSeason(false);
    EXPECT_EQ(page.findChild<seasonal::WinterBlur *>(), nullptr);
}

} // namespace
