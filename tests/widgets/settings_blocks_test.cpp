#include "toolkit/theme.h"
#include "widgets/settings_card.h"
#include "widgets/settings_colors.h"
#include "widgets/settings_page.h"
#include "widgets/settings_parts.h"
#include "widgets/settings_row.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using toolkit::ColorRole;
using toolkit::ColorScheme;
using toolkit::Theme;

namespace {

constexpr toolkit::Argb kSeed = 0xFF3B6FD4;

Theme themeOf(bool dark) { return Theme(ColorScheme::fromSeed(kSeed, dark, toolkit::SchemeVariant::TonalSpot), false); }

// Sets a theme for one test and puts the default back afterwards.
class SettingsBlocks : public ::testing::Test {
protected:
    void SetUp() override { Theme::setCurrent(themeOf(false)); }
    void TearDown() override { Theme::setCurrent(Theme()); }
};

QWidget *blankChild() {
    auto *child = new QWidget;
    child->setFixedHeight(40);
    return child;
}

QList<QWidget *> blankChildren(int count) {
    QList<QWidget *> children;
    for (int i = 0; i < count; ++i)
        children.append(blankChild());
    return children;
}

// How many separate runs of pixels unlike the card's colour a vertical line
// through the card at `x` crosses.
int dividersAt(QWidget &card, int x) {
    const QImage image = card.grab().toImage();
    const QColor fill = settingsCardColor(Theme::current().scheme());
    int runs = 0;
    bool inRun = false;
    for (int y = 1; y < image.height() - SettingsCard::kMargin - 1; ++y) {
        const bool other = image.pixel(x, y) != fill.rgb();
        runs += other && !inRun;
        inRun = other;
    }
    return runs;
}

QStringList labelTexts(const QWidget &widget) {
    QStringList texts;
    for (const QLabel *label : widget.findChildren<QLabel *>())
        if (!label->text().isEmpty())
            texts.append(label->text());
    return texts;
}

QLabel *labelWithText(const QWidget &widget, const QString &text) {
    for (QLabel *label : widget.findChildren<QLabel *>())
        if (label->text() == text)
            return label;
    return nullptr;
}

} // namespace

// Dividers stand only between children, indented from the card's start, and
// not at all when turned off; a card without children takes no space.
TEST_F(SettingsBlocks, CardDrawsDividersOnlyBetweenChildren) {
    struct Case {
        int children;
        bool dividers;
        qreal indent;
        int expected;
    };
    const Case cases[] = {{1, true, 56, 0}, {3, true, 56, 2}, {3, true, 72, 2}, {3, false, 56, 0}, {2, true, 56, 1}};
    for (const Case &c : cases) {
        SettingsCard card(blankChildren(c.children), {c.indent, c.dividers});
        card.resize(400, card.sizeHint().height());
        const int start = SettingsCard::kMargin + int(c.indent);
        EXPECT_EQ(dividersAt(card, start + 4), c.expected) << c.children << c.dividers << c.indent;
        EXPECT_EQ(dividersAt(card, start - 4), 0) << "indent " << c.indent;
    }
}

TEST_F(SettingsBlocks, EmptyCardTakesNoSpace) {
    QWidget page;
    auto *layout = new QVBoxLayout(&page);
    layout->setSpacing(0);
    auto *above = blankChild();
    auto *card = new SettingsCard({});
    auto *below = blankChild();
    layout->addWidget(above);
    layout->addWidget(card);
    layout->addWidget(below);
    layout->addStretch(1);
    page.resize(400, 200);
    page.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(card->isVisible());
    EXPECT_EQ(below->geometry().top(), above->geometry().bottom() + 1);
}

// What a row shows for its options: a subtitle line only when there is text,
// the error colour for danger whatever icon colour is asked, and at its end
// the trailing view and the chevron 4 apart, or nothing.
TEST_F(SettingsBlocks, RowShowsWhatItsOptionsAsk) {
    const Theme &theme = Theme::current();
    struct Case {
        const char *name;
        QString subtitle;
        bool danger;
        bool trailing;
        bool chevron;
    };
    const Case cases[] = {
        {"null subtitle", QString(), false, false, false},
        {"empty subtitle", QStringLiteral(""), false, false, false},
        {"subtitle", QStringLiteral("Sub"), false, false, false},
        {"danger", QString(), true, false, false},
        {"trailing and chevron", QString(), false, true, true},
        {"chevron only", QString(), false, false, true},
    };
    for (const Case &c : cases) {
        auto *trailing = c.trailing ? new QLabel(QStringLiteral("On")) : nullptr;
        SettingsRow row({.icon = QStringLiteral("lock"),
                         .iconColor = QColor(Qt::green),
                         .title = QStringLiteral("Title"),
                         .subtitle = c.subtitle,
                         .trailing = trailing,
                         .danger = c.danger,
                         .chevron = c.chevron});
        row.resize(400, row.sizeHint().height());
        row.show();
        QCoreApplication::processEvents();

        QStringList expected{QStringLiteral("Title")};
        if (!c.subtitle.isEmpty())
            expected.append(c.subtitle);
        if (c.trailing)
            expected.append(QStringLiteral("On"));
        EXPECT_EQ(labelTexts(row), expected) << c.name;
        const QLabel *title = labelWithText(row, QStringLiteral("Title"));
        const QColor titleColour = title->palette().color(QPalette::WindowText);
        EXPECT_EQ(titleColour, theme.color(c.danger ? ColorRole::error : ColorRole::onSurface)) << c.name;

        auto *chevron = row.findChild<SettingsChevron *>();
        EXPECT_EQ(chevron != nullptr, c.chevron) << c.name;
        if (chevron && trailing) {
            EXPECT_EQ(chevron->geometry().left() - trailing->geometry().right() - 1, 4) << c.name;
        }
        row.hide();
    }
}

// The icon takes the error colour on a danger row, else the given colour,
// else the primary colour; a selected row is tinted with the primary colour
// at 10 % whether or not it is a danger row.
TEST_F(SettingsBlocks, RowColoursIconAndSelection) {
    const Theme &theme = Theme::current();
    struct Case {
        std::optional<QColor> iconColor;
        bool danger;
        bool selected;
        QColor icon;
    };
    const QColor green(Qt::green);
    const Case cases[] = {
        {std::nullopt, false, false, theme.color(ColorRole::primary)},
        {green, false, false, green},
        {green, true, false, theme.color(ColorRole::error)},
        {std::nullopt, true, true, theme.color(ColorRole::error)},
        {std::nullopt, false, true, theme.color(ColorRole::primary)},
    };
    const QColor white(Qt::white);
    QColor tint = theme.color(ColorRole::primary);
    const auto blend = [&](int a, int b) { return qRound(a * 0.9 + b * 0.1); };
    const QColor tinted(blend(white.red(), tint.red()), blend(white.green(), tint.green()),
                        blend(white.blue(), tint.blue()));
    for (const Case &c : cases) {
        SettingsRow row({.icon = QStringLiteral("lock"), .iconColor = c.iconColor, .title = QStringLiteral("T"),
                         .danger = c.danger, .selected = c.selected});
        row.resize(300, 56);
        QImage image(row.size(), QImage::Format_RGB32);
        image.fill(white);
        row.render(&image, {}, {}, QWidget::DrawChildren);

        int iconPixels = 0;
        for (int y = 0; y < 56; ++y)
            for (int x = 16; x < 40; ++x)
                iconPixels += image.pixelColor(x, y) == c.icon;
        EXPECT_GT(iconPixels, 20) << c.danger << c.selected;
        const QColor corner = image.pixelColor(row.width() - 2, 2);
        const QColor expected = c.selected ? tinted : white;
        EXPECT_LE(std::abs(corner.red() - expected.red()) + std::abs(corner.green() - expected.green()) +
                      std::abs(corner.blue() - expected.blue()),
                  6)
            << c.danger << c.selected << corner.name().toStdString();
    }
}

// A row runs its callback on a click, on Return and on Space; a row without
// one takes no focus.
TEST_F(SettingsBlocks, RowRunsItsTapFromMouseAndKeyboard) {
    int taps = 0;
    SettingsRow row({.icon = QStringLiteral("lock"), .title = QStringLiteral("T"), .onTap = [&] { ++taps; }});
    row.resize(300, 56);
    row.show();
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(150, 28));
    QTest::keyClick(&row, Qt::Key_Return);
    QTest::keyClick(&row, Qt::Key_Space);
    EXPECT_EQ(taps, 3);
    EXPECT_EQ(row.focusPolicy(), Qt::StrongFocus);
    SettingsRow inert({.icon = QStringLiteral("lock"), .title = QStringLiteral("T")});
    EXPECT_EQ(inert.focusPolicy(), Qt::NoFocus);
}

// Without a title the header shows the disc and the text with one gap
// between them, none left for the missing title.
TEST_F(SettingsBlocks, HeaderWithoutTitleLeavesNoGap) {
    const auto bodyTop = [](const QString &title, int *headingHeight) {
        SettingsHeader header(QStringLiteral("shield"), std::nullopt, title, QStringLiteral("Body text"));
        header.resize(500, header.sizeHint().height());
        header.show();
        QCoreApplication::processEvents();
        const QLabel *body = labelWithText(header, QStringLiteral("Body text"));
        EXPECT_LE(body->width(), 460);
        if (const QLabel *heading = labelWithText(header, title); heading && !title.isEmpty())
            *headingHeight = heading->height();
        return body->mapTo(&header, QPoint(0, 0)).y();
    };
    int headingHeight = 0;
    const int withTitle = bodyTop(QStringLiteral("Heading"), &headingHeight);
    const int withoutTitle = bodyTop(QString(), &headingHeight);
    ASSERT_GT(headingHeight, 0);
    EXPECT_EQ(withoutTitle, withTitle - headingHeight - 12);
}

// The page's column never grows beyond 720 and fills a narrow window.
TEST_F(SettingsBlocks, PageColumnIsAtMost720Wide) {
    for (const int width : {360, 720, 1400}) {
        SettingsPage page(QStringLiteral("Title"), {new SettingsSection(QStringLiteral("S")),
                                                    new SettingsCard(blankChildren(2))});
        page.resize(width, 600);
        page.show();
        QCoreApplication::processEvents();
        auto *column = page.findChild<QWidget *>(QStringLiteral("settings-column"));
        ASSERT_NE(column, nullptr);
        EXPECT_EQ(column->width(), std::min(width, SettingsPage::kMaxWidth)) << width;
    }
}

// Card and page colours take the brightness's own surface and keep its
// lightness with the saturation scaled down.
TEST(SettingsColors, FollowTheSchemeBrightness) {
    struct Case {
        bool dark;
        QColor (*function)(const ColorScheme &);
        ColorRole base;
        float saturation;
    };
    const Case cases[] = {
        {false, settingsCardColor, ColorRole::surfaceContainerLowest, 0.4F},
        {true, settingsCardColor, ColorRole::surfaceContainer, 0.4F},
        {false, settingsBackground, ColorRole::surfaceContainer, 0.2F},
        {true, settingsBackground, ColorRole::surface, 0.2F},
    };
    for (const Case &c : cases) {
        const ColorScheme scheme = ColorScheme::fromSeed(kSeed, c.dark, toolkit::SchemeVariant::TonalSpot);
        const QColor base = QColor::fromRgba(scheme[c.base]).toHsl();
        const QColor result = c.function(scheme).toHsl();
        EXPECT_NEAR(result.lightnessF(), base.lightnessF(), 0.01) << c.dark;
        EXPECT_NEAR(result.hslSaturationF(), base.hslSaturationF() * c.saturation, 0.01) << c.dark;
    }
}
