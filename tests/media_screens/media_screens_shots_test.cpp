/*
 * Takes Bob's client through the chat bubbles, the photo viewer, the PDF viewer and the media
 * screen, checking the layout at each stop. The messages are sent once and then shown in 4
 * languages, 2 themes and 2 widths, which makes 16 rounds of 5 pictures, or 80 files. Every round
 * starts with a new window and closes each viewer before opening the next, so that lookups by name
 * cannot find a widget from the step before.
 */
#include "build_paths.h"
#include "media_fixture.h"
#include "layout_check.h"

#include "screens/media/chat_media_screen.h"
#include "screens/media/pdf_viewer_page.h"

#include <QDir>
#include <QLabel>

namespace {

const QString shotFolder = screenshotFolder(QStringLiteral("media"));

} // namespace

// The attachments in their bubbles, the photo viewer with its caption and reactions, the PDF viewer and the
// media screen, in the four languages, light and dark, narrow and wide, saved under the build folder's
// "screenshots/media/" for review.
TEST_F(MediaClients, ScreenshotsOfTheMediaScreens) {
    ChatClient &alice = signIn(QStringLiteral("alice"));
    ChatClient &bob = signIn(QStringLiteral("bob"));
    const qint64 id = directBetween(alice, bob);
    const Sent sent = sendMedia(alice, bob, id);
    runTask(bob.state->toggleReaction(sent.photo, QStringLiteral("❤️")));
    runTask(alice.state->sendText(id, QStringLiteral("Programme: https://example.org/regatta/2026")));
    // Both changes must have reached Bob's own copy, or the first pictures would lack the reaction
    // or the link.
    ASSERT_TRUE(waitUntil([&] {
        const auto photo = bob.state->findMessage(id, sent.photo.id);
        return photo && !photo->reactions.isEmpty() &&
               find(bob, id, QStringLiteral("Programme: https://example.org/regatta/2026")).has_value();
    }));

    QDir().mkpath(shotFolder);
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("fr"), QStringLiteral("it")}) {
        runTask(bob.state->setLocale(language));
        for (const bool dark : {false, true}) {
            bob.state->setThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
            for (const bool wide : {false, true}) {
                // English, dark and wide gives "en_dark_wide.png", to which each stop adds its
                // prefix, as in "photo_en_dark_wide.png".
                const QString suffix = QStringLiteral("%1_%2_%3.png")
                                           .arg(language, dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                                wide ? QStringLiteral("wide") : QStringLiteral("narrow"));
                // The old window goes first, so openChat builds one at this round's size. Pointers
                // to widgets from the previous round are invalid from here on.
                bob.window.reset();
                ChatView *view = openChat(bob, id, wide ? QSize(1200, 800) : QSize(420, 800));
                ASSERT_NE(view, nullptr);
                // The pictures arrive, then the bubbles settle.
                ASSERT_TRUE(waitUntil([&] { return shownRow(bob, sent.photo.id).has_value(); }));
                QTest::qWait(300);
                EXPECT_TRUE(cleanLayout(bob.window.get(), shotFolder + QStringLiteral("/bubbles_") + suffix));

                ASSERT_TRUE(activate(bob, sent.photo, QStringLiteral("photo")));
                // The picture is looked up on each poll, since it may not exist yet when the
                // viewer opens, and it must be ready before it is photographed.
                ASSERT_TRUE(waitUntil([&] {
                    auto *picture = bob.find<ZoomablePicture>(QStringLiteral("photo-view"));
                    return picture && picture->status() == ZoomablePicture::Status::ready;
                }));
                QTest::qWait(50);
                EXPECT_TRUE(cleanLayout(bob.window.get(), shotFolder + QStringLiteral("/photo_") + suffix));
                frame(bob)->leave();
                // Leaving takes a moment. The next viewer uses the same frame name, so the old one
                // must be gone first.
                ASSERT_TRUE(waitUntil([&] { return frame(bob) == nullptr; }));

                ASSERT_TRUE(activate(bob, sent.pdf, QStringLiteral("pdf")));
                // Open once the page label shows; on a narrow window it stays whole while the date gives way.
                ASSERT_TRUE(waitUntil([&] { return bob.find(QStringLiteral("media-subtitle-kept")) != nullptr; }));
                const auto *pageLabel = bob.find<QLabel>(QStringLiteral("media-subtitle-kept"));
                // A label narrower than its size hint would have its text cut.
                EXPECT_GE(pageLabel->width(), pageLabel->sizeHint().width()) << suffix.toStdString();
                QTest::qWait(50);
                EXPECT_TRUE(cleanLayout(bob.window.get(), shotFolder + QStringLiteral("/pdf_") + suffix));
                // The pages stand apart on the dark backdrop in either theme.
                const QImage pages = bob.find<PdfView>(QStringLiteral("pdf-pages"))->viewport()->grab().toImage();
                // The point 2 pixels from the left edge at half height lies beside the page. Gray
                // runs from 0 to 255, so below 80 is dark, while white paper would give 255.
                EXPECT_LT(qGray(pages.pixel(2, pages.height() / 2)), 80) << suffix.toStdString();
                frame(bob)->leave();
                ASSERT_TRUE(waitUntil([&] { return frame(bob) == nullptr; }));

                // The task is detached instead of awaited, and the screen is then found by its
                // name.
                bob.state->detach(openChatMedia(view, *bob.state, id), "media screen: ");
                ASSERT_TRUE(waitUntil([&] { return bob.find(QStringLiteral("chat-media-screen")) != nullptr; }));
                QTest::qWait(300);
                EXPECT_TRUE(cleanLayout(bob.window.get(), shotFolder + QStringLiteral("/media_all_") + suffix));
                QTest::mouseClick(bob.find<QToolButton>(QStringLiteral("media-filter-docs")), Qt::LeftButton);
                QTest::qWait(50);
                EXPECT_TRUE(cleanLayout(bob.window.get(), shotFolder + QStringLiteral("/media_docs_") + suffix));
                QTest::mouseClick(bob.find<QToolButton>(QStringLiteral("back")), Qt::LeftButton);
                // The screen must be gone before the next round discards the window.
                ASSERT_TRUE(waitUntil([&] { return bob.find(QStringLiteral("chat-media-screen")) == nullptr; }));
            }
        }
    }
}
