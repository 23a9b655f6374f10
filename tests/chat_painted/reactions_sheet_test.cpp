/*
 * Checks the sheet that lists who reacted with what: first the order of its entries, then a real
 * window in which rows are clicked. The sheet's task ends with the emoji of the row of mine that
 * was clicked, which is how the caller learns which reaction to take back.
 */
#include "build_paths.h"
#include "chat_painted_fixtures.h"
#include "layout_check.h"
#include "run_task.h"
#include "screens/chat/painted/reactions_sheet.h"
#include "toolkit/overlay_host.h"

#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace chat_pieces_test;
using namespace std::chrono_literals;

TEST(ChatPiecesReactionsSheet, MyEntriesComeFirstEachOnItsOwn) {
    const QList<Reaction> reactions{{QStringLiteral("👍"), {alice, me}}, {QStringLiteral("😂"), {bob}},
                                    {QStringLiteral("❤️"), {me, bob}}};
    // Three reactions with five users give five entries: my two in the order of the reactions,
    // then the others in that same order.
    const QList<ReactionEntry> expected{{QStringLiteral("👍"), me},    {QStringLiteral("❤️"), me},
                                        {QStringLiteral("👍"), alice}, {QStringLiteral("😂"), bob},
                                        {QStringLiteral("❤️"), bob}};
    EXPECT_EQ(reactionEntries(reactions, me), expected);
    EXPECT_TRUE(reactionEntries({}, me).isEmpty());
}

TEST(ChatPiecesReactionsSheet, OnlyMyRowsTakeAReactionBack) {
    auto window = std::make_unique<QWidget>();
    new toolkit::OverlayHost(window.get());
    window->setLocale(QLocale(QStringLiteral("en")));
    window->resize(500, 700);
    window->show();
    Message message = memberMessage(QStringLiteral("text"), QStringLiteral("hi"));
    message.reactions = {{QStringLiteral("👍"), {alice, me}}, {QStringLiteral("❤️"), {me}}};

    // Queued before runTask, which keeps this function waiting, so the captured references stay
    // valid while the clicks run. A failed ASSERT leaves just the lambda: no click follows and the
    // task is not ended by one.
    QTimer::singleShot(0, window.get(), [&] {
        const QList<QWidget *> mine = window->findChildren<QWidget *>(QStringLiteral("reaction-mine"));
        const QList<QWidget *> others = window->findChildren<QWidget *>(QStringLiteral("reaction-other"));
        ASSERT_EQ(mine.size(), 2);
        ASSERT_EQ(others.size(), 1);
        QDir().mkpath(screenshotFolder(QStringLiteral("chat_painted")));
        EXPECT_TRUE(cleanLayout(window.get(), screenshotFolder(QStringLiteral("chat_painted")) + QStringLiteral("/reactions_sheet_en.png")));
        QTest::mouseClick(others.first(), Qt::LeftButton);  // nothing happens
        // The last row of mine is the heart, so the result also tells which of my two rows was
        // clicked.
        QTest::mouseClick(mine.last(), Qt::LeftButton);
    });
    EXPECT_EQ(runTask(showReactionsSheet(window.get(), message, people()), 5s), QStringLiteral("❤️"));
}
