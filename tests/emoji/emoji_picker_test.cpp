// The emoji picker as the program uses it: our own picker plug-in with a
// throw-away recent list, through its tabs, search, skin tones, the screen
// reader's view of the grid, the full picker over the window and the panel
// bound to a text field.
#include "emoji_grid.h"
#include "installed_emoji_picker.h"
#include "run_task.h"

#include "toolkit/overlay_host.h"
#include "widgets/emoji_panel.h"
#include "widgets/emoji_picker_config.h"
#include "widgets/pick_emoji.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Holds one picker, one window and at most one view at a time. The view's events are written to
// chosen and backspaces, so a test acts on the widgets and then reads those two.
class EmojiPickerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        // Views are made from the picker directly, but emojiStartCategory, pickEmoji and
        // EmojiPanel take no picker as an argument, so it is also installed for the whole program.
        installEmojiPicker(picker);
        window.resize(700, 600);
        window.show();
    }
    void TearDown() override { installEmojiPicker(nullptr); }

    // A picker view in the window, in a language.
    QWidget *openView(EmojiCategory category, const QString &language = QStringLiteral("en"), bool backspace = false) {
        // The locale is set before the configuration is built from the window, so the new view
        // comes up in this language.
        window.setLocale(QLocale(language));
        EmojiPickerEvents events;
        events.chosen = [this](const QString &emoji) { chosen.append(emoji); };
        events.backspace = [this] { ++backspaces; };
        // The old view goes first, so that lookups by name cannot find its widgets; on the first
        // call the pointer is null and delete does nothing.
        delete view;
        view = picker->createView(emojiPickerConfig(&window, toolkit::Theme::current(), 9, 420, backspace, category), events, &window);
        view->setGeometry(0, 0, 420, 420);
        view->show();
        // Lets the pending show and layout events run, since the tests ask for cell positions
        // straight after this.
        QCoreApplication::processEvents();
        return view;
    }
    EmojiGrid *grid(const QString &key = QStringLiteral("emoji-grid")) const { return view->findChild<EmojiGrid *>(key); }
    QStringList shown(const EmojiGrid *grid) const {
        QStringList emoji;
        for (const EmojiGrid::Cell &cell : grid->cells())
            emoji.append(cell.emoji);
        return emoji;
    }
    void clickCell(EmojiGrid *grid, int index) {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->cellRect(index).center());
    }
    // Goes through every widget of that name in the window, because more than one can exist at a
    // time, and returns the first visible one or null.
    template <typename T>
    T *visible(const QString &key) {
        for (T *one : window.findChildren<T *>(key))
            if (one->isVisible())
                return one;
        return nullptr;
    }
    // Gives -1 for an emoji the grid does not show.
    int indexOf(const EmojiGrid *grid, const QString &emoji) const { return int(shown(grid).indexOf(emoji)); }

    // The order of these members matters: the picker's initialiser asks the folder for a path, so
    // the folder comes first. Members are destroyed in reverse, so the window and the view it owns
    // go while the picker still exists.
    QTemporaryDir folder;
    std::shared_ptr<InstalledEmojiPicker> picker =
        std::make_shared<InstalledEmojiPicker>(folder.filePath(QStringLiteral("recent.json")));
    QWidget window;
    QWidget *view = nullptr;
    QStringList chosen;
    int backspaces = 0;
};

TEST_F(EmojiPickerTest, TabsShowTheirCategoryAndTheRecentTabItsEmptyText) {
    openView(EmojiCategory::recent);
    auto *empty = view->findChild<QLabel *>(QStringLiteral("emoji-no-recent"));
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->text(), QStringLiteral("No recent emojis"));
    // Each row names a tab and the emoji its category has to begin with, which tells a wrong or
    // unchanged category apart from the right one.
    const struct {
        const char *tab;
        QString first;
    } tabs[] = {{"smileys", QStringLiteral("😀")}, {"animals", QStringLiteral("🐵")}, {"food", QStringLiteral("🍇")},
                {"activities", QStringLiteral("🎃")}, {"travel", QStringLiteral("🌍")}, {"objects", QStringLiteral("👓")},
                {"symbols", QStringLiteral("🏧")}, {"flags", QStringLiteral("🏁")}};
    for (const auto &one : tabs) {
        auto *tab = view->findChild<QToolButton *>(QStringLiteral("emoji-tab-") + QLatin1String(one.tab));
        ASSERT_NE(tab, nullptr) << one.tab;
        EXPECT_FALSE(tab->accessibleName().isEmpty()) << one.tab;
        QTest::mouseClick(tab, Qt::LeftButton);
        EXPECT_TRUE(tab->isChecked()) << one.tab;
        // The text for an empty recent list must not stay over the grid of another tab.
        EXPECT_FALSE(empty->isVisible()) << one.tab;
        ASSERT_FALSE(grid()->cells().isEmpty()) << one.tab;
        EXPECT_EQ(grid()->cells().first().emoji, one.first) << one.tab;
    }
}

TEST_F(EmojiPickerTest, ChosenEmojiLeadTheRecentTabAndTheNextPanelOpensThere) {
    // With nothing chosen yet the recent tab would be empty, so a panel starts on the smileys; two
    // choices later the same call gives recent.
    EXPECT_EQ(emojiStartCategory(), EmojiCategory::smileys);
    openView(EmojiCategory::smileys);
    clickCell(grid(), indexOf(grid(), QStringLiteral("😂")));
    clickCell(grid(), 0);
    // The callbacks come in the order of the clicks, whereas the recent list puts the newest
    // first, so the two lists are mirror images.
    EXPECT_EQ(chosen, (QStringList{QStringLiteral("😂"), QStringLiteral("😀")}));
    EXPECT_EQ(picker->recentEmoji(), (QStringList{QStringLiteral("😀"), QStringLiteral("😂")}));
    EXPECT_EQ(emojiStartCategory(), EmojiCategory::recent);
    openView(EmojiCategory::recent);
    EXPECT_EQ(shown(grid()), (QStringList{QStringLiteral("😀"), QStringLiteral("😂")}));
    // A new start reads the same list.
    EXPECT_EQ(InstalledEmojiPicker(folder.filePath(QStringLiteral("recent.json"))).recentEmoji(), picker->recentEmoji());
}

TEST_F(EmojiPickerTest, SearchFindsNamesOfTheInterfaceLanguage) {
    // The same cat is looked for under its name in four languages. The German row also shows that
    // the case of letters is ignored: "katze" finds "Katze".
    const struct {
        QString language;
        QString query;
        QString first;
        QString name;  // what a screen reader says of it
    } cases[] = {
        {QStringLiteral("en"), QStringLiteral("cat"), QStringLiteral("🐈"), QStringLiteral("cat")},
        {QStringLiteral("de"), QStringLiteral("katze"), QStringLiteral("🐈"), QStringLiteral("Katze")},
        {QStringLiteral("fr"), QStringLiteral("chat"), QStringLiteral("🐈"), QStringLiteral("chat")},
        {QStringLiteral("it"), QStringLiteral("gatto"), QStringLiteral("🐈"), QStringLiteral("gatto")},
    };
    for (const auto &one : cases) {
        openView(EmojiCategory::smileys, one.language);
        QTest::mouseClick(view->findChild<QToolButton *>(QStringLiteral("emoji-search")), Qt::LeftButton);
        auto *field = view->findChild<QLineEdit *>(QStringLiteral("emoji-search-field"));
        ASSERT_TRUE(field && field->isVisible());
        // The results are read right after the last key, so the search has to follow each
        // keystroke without a delay.
        QTest::keyClicks(field, one.query);
        EmojiGrid *results = grid(QStringLiteral("emoji-search-results"));
        ASSERT_TRUE(results->isVisible());
        ASSERT_FALSE(results->cells().isEmpty()) << one.query.toStdString();
        EXPECT_EQ(results->cells().first().emoji, one.first) << one.query.toStdString();
        EXPECT_EQ(results->cells().first().name, one.name) << one.query.toStdString();
        clickCell(results, 0);
        EXPECT_EQ(chosen.last(), one.first);
        // Closing the search must bring the category grid back, which was covered by the results.
        QTest::mouseClick(view->findChild<QToolButton *>(QStringLiteral("emoji-search-close")), Qt::LeftButton);
        EXPECT_TRUE(grid()->isVisible());
    }
}

TEST_F(EmojiPickerTest, SkinTonesAreOfferedFromTheMenu) {
    openView(EmojiCategory::smileys);
    const int hand = indexOf(grid(), QStringLiteral("👋"));
    // The index is used to read a cell below, so a missing hand has to end the test here.
    ASSERT_GE(hand, 0);
    EXPECT_TRUE(grid()->cells()[hand].hasVariants);
    // The counter-example: the first smiley has no skin tones and so must not offer any.
    EXPECT_FALSE(grid()->cells()[0].hasVariants);
    const QPoint onHand = grid()->cellRect(hand).center();
    QContextMenuEvent menuKey(QContextMenuEvent::Mouse, onHand, grid()->viewport()->mapToGlobal(onHand));
    QCoreApplication::sendEvent(grid()->viewport(), &menuKey);
    // The menu is found as soon as sendEvent returns, so it has to be shown without a blocking
    // loop of its own, which would hold the test up here.
    QMenu *menu = view->findChild<QMenu *>(QStringLiteral("emoji-skin-tones"));
    ASSERT_NE(menu, nullptr);
    QStringList forms;
    for (const QAction *action : menu->actions())
        forms.append(action->text());
    // The plain form comes first, then the five tones from light to dark, so index 3 used below is
    // the medium one.
    EXPECT_EQ(forms, (QStringList{QStringLiteral("👋"), QStringLiteral("👋🏻"), QStringLiteral("👋🏼"),
                                  QStringLiteral("👋🏽"), QStringLiteral("👋🏾"), QStringLiteral("👋🏿")}));
    EXPECT_EQ(menu->actions()[3]->toolTip(), QStringLiteral("waving hand: medium skin tone"));
    menu->actions()[3]->trigger();
    EXPECT_EQ(chosen, QStringList{QStringLiteral("👋🏽")});
}

TEST_F(EmojiPickerTest, KeyboardAndScreenReaderReachEveryEmoji) {
    // The last argument asks for the backspace button, which the end of this test presses. French
    // makes the spoken name differ from the English one, so it must come from the view's language.
    openView(EmojiCategory::smileys, QStringLiteral("fr"), true);
    EmojiGrid *cells = grid();
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(cells);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    // A child for each cell, including those scrolled out of sight, so a screen reader can reach
    // them all.
    EXPECT_EQ(list->childCount(), cells->cells().size());
    QAccessibleInterface *first = list->child(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->text(QAccessible::Name), QStringLiteral("visage rieur"));
    EXPECT_EQ(list->indexOfChild(first), 0);
    ASSERT_NE(first->actionInterface(), nullptr);
    // The press action has to choose the emoji just as a click does, through the same callback.
    first->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(chosen, QStringList{QStringLiteral("😀")});

    // Arrows move through the grid, a row is nine emoji; Enter chooses.
    cells->setFocus();
    QTest::keyClick(cells, Qt::Key_Right);
    QTest::keyClick(cells, Qt::Key_Down);
    // From cell 0, Right goes to 1 and Down adds a row of nine, which gives 10.
    EXPECT_EQ(cells->current(), 10);
    QTest::keyClick(cells, Qt::Key_Return);
    EXPECT_EQ(chosen.last(), cells->cells()[10].emoji);
    QTest::keyClick(cells, Qt::Key_End);
    EXPECT_EQ(cells->current(), cells->cells().size() - 1);
    EXPECT_GT(cells->verticalScrollBar()->value(), 0) << "the current emoji is scrolled into view";

    auto *backspace = view->findChild<QToolButton *>(QStringLiteral("emoji-backspace"));
    ASSERT_NE(backspace, nullptr);
    QTest::mouseClick(backspace, Qt::LeftButton);
    EXPECT_EQ(backspaces, 1);
}

TEST_F(EmojiPickerTest, TheFullPickerIsADialogOnWideWindowsAndASheetOnNarrowOnes) {
    // The values are whether it is a dialog, the number of columns and the height; 600 px is the
    // first width that gets the dialog.
    EXPECT_EQ(emojiPickerLayout(599), (EmojiPickerLayout{false, 8, 360}));
    EXPECT_EQ(emojiPickerLayout(600), (EmojiPickerLayout{true, 9, 420}));
    new toolkit::OverlayHost(&window);
    for (const int width : {599, 600}) {
        window.resize(width, 700);
        // Queued beforehand, because runTask below holds the test until the picker answers; the
        // timer then fires inside that wait, with the picker open. A failed ASSERT in here leaves
        // only this function, and the wait then ends by its 5 s limit.
        QTimer::singleShot(0, &window, [this, width] {
            // The recent tab is empty at first: the smileys.
            QToolButton *smileys = visible<QToolButton>(QStringLiteral("emoji-tab-smileys"));
            ASSERT_NE(smileys, nullptr);
            QTest::mouseClick(smileys, Qt::LeftButton);
            EmojiGrid *cells = visible<EmojiGrid>(QStringLiteral("emoji-grid"));
            ASSERT_NE(cells, nullptr);
            EXPECT_EQ(cells->columns(), width >= 600 ? 9 : 8);
            EXPECT_EQ(visible<QWidget>(QStringLiteral("emoji-picker"))->height(), width >= 600 ? 420 : 360);
            // Index 1 and not 0, so the answer cannot be confused with a default first emoji.
            clickCell(cells, 1);
        });
        EXPECT_EQ(runTask(pickEmoji(&window), 5s), std::optional<QString>(QStringLiteral("😃"))) << width;
        QCoreApplication::processEvents();
        // Plain event processing does not carry out deletions posted with deleteLater from here,
        // so they are forced; otherwise the closed picker could still be in the window in the next
        // round.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The choice just made is now in the recent list, so the next round gets a picker with a
        // new, empty list file.
        picker = std::make_shared<InstalledEmojiPicker>(folder.filePath(QStringLiteral("empty-%1.json").arg(width)));
        installEmojiPicker(picker);
    }
    // Dismissing the overlay without choosing has to end the task with no value instead of leaving
    // it waiting.
    QTimer::singleShot(0, &window, [this] { toolkit::OverlayHost::of(&window)->dismissTop(); });
    EXPECT_EQ(runTask(pickEmoji(&window), 5s), std::nullopt);
}

TEST(EmojiPanelSize, FollowsTheWindowAndThePanelWidth) {
    // At a width of 1000 a window 500 high gives 225 and one 900 high gives 320, so low windows
    // shrink the panel. The pair 599 and 600 marks the width where the height for tall windows
    // goes from 290 to 320.
    const struct {
        QSize window;
        int height;
    } heights[] = {{{1000, 500}, 225}, {{1000, 900}, 320}, {{500, 900}, 290}, {{599, 900}, 290}, {{600, 900}, 320}};
    for (const auto &one : heights)
        EXPECT_EQ(EmojiPanel::heightFor(one.window), one.height) << one.window.width() << "x" << one.window.height();
    // The rows agree with columns of 46 px, rounded down and held between 7 and 16: 735 gives 15,
    // 736 is exactly 16 times 46, and 500 gives 10.
    const struct {
        int width;
        int columns;
    } columns[] = {{300, 7}, {500, 10}, {1000, 16}, {100, 7}, {736, 16}, {735, 15}};
    for (const auto &one : columns)
        EXPECT_EQ(EmojiPanel::columnsFor(one.width), one.columns) << one.width;
    // The room left counts: 600 less 360 leaves 240 and is enough, while 600 less 361 leaves 239
    // and is cramped.
    const struct {
        int windowHeight;
        int inset;
        bool cramped;
    } keyboards[] = {{800, 0, false}, {400, 0, false}, {600, 300, false}, {600, 361, true}, {600, 360, false}};
    for (const auto &one : keyboards)
        EXPECT_EQ(crampedByKeyboard(one.windowHeight, one.inset), one.cramped) << one.windowHeight << " " << one.inset;
}

TEST_F(EmojiPickerTest, APanelWritesIntoItsFieldWithinItsLimit) {
    // Declared before the panel that writes into it, so it is destroyed after the panel.
    QLineEdit field(&window);
    field.setText(QStringLiteral("Bon voyage"));
    field.setGeometry(0, 0, 300, 30);
    field.show();
    EmojiPanel::Options options;
    options.startCategory = EmojiCategory::flags;
    // The field's text is 10 code points and a flag is 2, so exactly one flag fits.
    options.maxLength = 12;
    EmojiPanel panel(&field, options, &window);
    panel.setGeometry(0, 40, 500, options.height);
    panel.show();
    QCoreApplication::processEvents();
    auto *cells = panel.findChild<EmojiGrid *>(QStringLiteral("emoji-grid"));
    ASSERT_NE(cells, nullptr);
    // The panel is 500 px wide, which makes 10 columns by the same rule as columnsFor.
    EXPECT_EQ(cells->columns(), 10);
    const int france = int(std::find_if(cells->cells().begin(), cells->cells().end(),
                                        [](const EmojiGrid::Cell &cell) { return cell.emoji == QStringLiteral("🇫🇷"); }) -
                           cells->cells().begin());
    clickCell(cells, france);
    EXPECT_EQ(field.text(), QStringLiteral("Bon voyage🇫🇷"));
    // Focus can be checked only when the window is active, which some platforms do not grant to a
    // test, so an inactive window passes too.
    EXPECT_TRUE(field.hasFocus() || !window.isActiveWindow());
    // Twelve code points: another flag would pass the limit.
    clickCell(cells, france);
    EXPECT_EQ(field.text(), QStringLiteral("Bon voyage🇫🇷"));
    QTest::mouseClick(panel.findChild<QToolButton *>(QStringLiteral("emoji-backspace")), Qt::LeftButton);
    // The backspace takes the flag away whole, both code points at once.
    EXPECT_EQ(field.text(), QStringLiteral("Bon voyage"));
}

// The panel of a dark page (the send-media page) stays dark in a light
// application: seeded with the application's primary colour.
TEST_F(EmojiPickerTest, APanelOnADarkPageIsDarkInALightApplication) {
    const toolkit::Theme light(toolkit::ColorScheme::fromSeed(0xff2e7d32, false, toolkit::SchemeVariant::TonalSpot), false);
    const toolkit::Theme dark = darkPanelTheme(light);
    EXPECT_TRUE(dark.dark());
    // Compared with a scheme built here from the light theme's primary colour, not from the
    // original seed, since the two seeds need not give the same result.
    EXPECT_EQ(dark.scheme()[toolkit::ColorRole::primary],
              toolkit::ColorScheme::fromSeed(light.scheme()[toolkit::ColorRole::primary], true,
                                             toolkit::SchemeVariant::TonalSpot)[toolkit::ColorRole::primary]);
    // Uses another variant than the one expected of a derived dark theme, so that a scheme built
    // anew would not match merely by being made the same way.
    const toolkit::Theme alreadyDark(toolkit::ColorScheme::fromSeed(0xff2e7d32, true, toolkit::SchemeVariant::Fidelity), true);
    EXPECT_EQ(darkPanelTheme(alreadyDark).scheme()[toolkit::ColorRole::surface],
              alreadyDark.scheme()[toolkit::ColorRole::surface]) << "a dark application keeps its own theme";
    // The theme's other settings must be kept along with its colours.
    EXPECT_TRUE(darkPanelTheme(alreadyDark).reduceMotion());

    QLineEdit field(&window);
    EmojiPanel::Options options;
    options.theme = dark;
    EmojiPanel panel(&field, options, &window);
    panel.setGeometry(0, 40, 500, options.height);
    panel.show();
    QCoreApplication::processEvents();
    // This local name hides the fixture's picker; here it is the widget inside the panel.
    auto *picker = panel.findChild<QWidget *>(QStringLiteral("emoji-picker"));
    ASSERT_NE(picker, nullptr);
    // Compared by rgb(), which leaves the alpha channel out.
    EXPECT_EQ(picker->palette().color(QPalette::Window).rgb(),
              dark.color(toolkit::ColorRole::surfaceContainerHigh).rgb());
    // Lightness runs from 0 to 255, so this checks that the background is dark in itself, apart
    // from the comparison with the theme above.
    EXPECT_LT(picker->palette().color(QPalette::Window).lightness(), 80);
}

}  // namespace
