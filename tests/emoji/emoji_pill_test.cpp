// The pill's toggle follows the page's panel, and its field asks the input
// method for one line or many, privately when the keyboard is private.
#include "l10n/l10n.h"
#include "widgets/emoji_pill.h"

#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

TEST(EmojiPill, TheToggleFollowsThePanelAndTheFieldItsLines) {
    const struct {
        int maxLines;
        bool privateKeyboard;
        Qt::InputMethodHints hints;
    } cases[] = {
        {1, false, Qt::ImhNone},
        {2, false, Qt::ImhMultiLine},
        {5, true, Qt::ImhMultiLine | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData},
    };
    for (const auto &one : cases) {
        int toggles = 0;
        EmojiPill pill({Qt::white, Qt::black, Qt::darkGray, false, [&] { ++toggles; }, QStringLiteral("Caption"),
                        one.maxLines, one.privateKeyboard});
        EXPECT_EQ(pill.field()->inputMethodHints(), one.hints) << one.maxLines;
        EXPECT_EQ(pill.field()->accessibleName(), QStringLiteral("Caption"));
        EXPECT_EQ(pill.toggle()->accessibleName(), l10n::tr(pill.locale(), QStringLiteral("emoji_button")));
        QTest::mouseClick(pill.toggle(), Qt::LeftButton);
        EXPECT_EQ(toggles, 1);
        pill.setEmojiOpen(true);
        EXPECT_EQ(pill.toggle()->toolTip(), l10n::tr(pill.locale(), QStringLiteral("show_keyboard")));

        // The field grows with its text up to its maximum lines.
        const int oneLine = pill.field()->height();
        pill.field()->setPlainText(QStringLiteral("a\nb\nc\nd\ne\nf\ng"));
        EXPECT_EQ(pill.field()->height() > oneLine, one.maxLines > 1) << one.maxLines;
        const int grown = pill.field()->height();
        pill.field()->appendPlainText(QStringLiteral("h"));
        EXPECT_EQ(pill.field()->height(), grown) << "no higher than its maximum lines";
    }
}

}  // namespace
