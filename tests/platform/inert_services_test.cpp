// The push, share, gallery and permission services as this desktop has them,
// and the gallery's protocol against a host that serves its channel.
#include "run_task.h"

#include "engine/messenger.h"
#include "platform/app_permissions.h"
#include "platform/call_platform.h"
#include "platform/channel_call.h"
#include "platform/gallery.h"
#include "platform/push_services.h"
#include "storage/preferences.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmora::engine;

namespace {

// Has to match the channel name that Gallery calls, or GalleryHost would never be reached.
const auto galleryChannel = QStringLiteral("brastel.quorin/gallery");

TEST(PushServices, NothingArrivesAndSignOutTurnsWebPushOff) {
    auto &push = PushService::instance();
    runTask(push.init());
    runTask(ShareIntentService::instance().init());
    // The second round shows that asking once leaves nothing behind for the next ask.
    for (int round = 0; round < 2; ++round) {
        EXPECT_FALSE(push.takePendingOpen());
        EXPECT_FALSE(push.takePendingAnswer());
    }
    runTask(push.unregister());
    EXPECT_FALSE(ShareIntentService::instance().pending());
    EXPECT_FALSE(runTask(ApplePushService::instance().takeLaunchRoute()));

    QTemporaryDir folder;
    auto preferences = Preferences::openFile(folder.filePath(QStringLiteral("prefs.json")));
    // The key must be absent at first, so that the false read below is known to come from disable.
    ASSERT_FALSE(preferences->contains(QStringLiteral("web_push")));
    runTask(WebPushService::instance().disable(*preferences));
    EXPECT_EQ(preferences->getBool(QStringLiteral("web_push")), false);
    // Opening the file a second time shows that the value reached the disk and not just the object
    // in memory.
    EXPECT_EQ(Preferences::openFile(folder.filePath(QStringLiteral("prefs.json")))->getBool(QStringLiteral("web_push")),
              false);
}

TEST(CallPlatformFullScreen, NeverAsked) {
    QTemporaryDir folder;
    auto preferences = Preferences::openFile(folder.filePath(QStringLiteral("prefs.json")));
    EXPECT_TRUE(CallPlatform::canRingFullScreen());
    EXPECT_FALSE(runTask(CallPlatform::shouldAskFullScreen(*preferences)));
    runTask(CallPlatform::postponeFullScreen(*preferences));
    // Postponing stores a positive number even though the question is never put here; value_or(0)
    // turns a missing key into a failure.
    EXPECT_GT(preferences->getInt(QStringLiteral("call_full_screen_later_ms")).value_or(0), 0);
    EXPECT_FALSE(runTask(CallPlatform::shouldAskFullScreen(*preferences)));
}

// A host side of the gallery channel that records the calls and answers as told.
class GalleryHost {
public:
    // The handler captures this, so the host must stay at the same address for as long as calls
    // can arrive. Each method name is recorded before the reply, which keeps refused calls in the
    // list too. Only "open" and "close" have an answer that a test can set; "write" and "cancel"
    // get an empty success.
    explicit GalleryHost(Messenger &messenger) {
        messenger.setHandler(Side::host, galleryChannel, [this](const MethodCall &call, Reply reply) {
            calls << call.method;
            if (call.method == QLatin1String("write"))
                written += *call.arguments.as<QByteArray>();
            if (call.method == QLatin1String("open"))
                reply.success(openAnswer);
            else if (call.method == QLatin1String("close"))
                reply.success(closeAnswer);
            else
                reply.success();
        });
    }
    QStringList calls;
    QByteArray written;
    Value openAnswer = true;
    Value closeAnswer = true;
};

// Gives the chunks, then fails after `failAfter` of them when set.
Gallery::ChunkReader chunks(QList<QByteArray> pieces, int *reads, std::optional<int> failAfter = std::nullopt) {
    // The pieces are copied into the reader, but reads belongs to the caller and must outlive it.
    // The captures live in the lambda object and not in the coroutine frame, so the reader itself
    // must also stay alive until its task has finished.
    return [pieces, reads, failAfter]() -> QCoro::Task<std::optional<QByteArray>> {
        // Counts each request, including the one that throws and the one that reports the end.
        // Three pieces read to the end therefore give 4, and failAfter = 2 gives 3: two pieces and
        // the failing read.
        const int index = (*reads)++;
        if (failAfter && index == *failAfter)
            throw std::runtime_error("disk gone");
        if (index < pieces.size())
            co_return pieces[index];
        co_return std::nullopt;
    };
}

TEST(Gallery, ThisDesktopHasNone) {
    Messenger messenger;
    Gallery gallery(messenger);
    EXPECT_FALSE(runTask(Gallery::supported()));
    EXPECT_FALSE(runTask(gallery.allow()));
    int reads = 0;
    EXPECT_THROW(runTask(gallery.add(QStringLiteral("a.jpg"), QStringLiteral("image/jpeg"), chunks({"x"}, &reads))),
                 ChannelCallError);
    // The add fails before the source is touched, so a caller's stream is still unread.
    EXPECT_EQ(reads, 0);
    EXPECT_TRUE(runTask(AppPermissions::status()).empty());
    EXPECT_THROW(runTask(AppPermissions(messenger).fix(QStringLiteral("camera"))), ChannelCallError);
    EXPECT_EQ(toString(GalleryResult::unreadable), QStringLiteral("GalleryResult.unreadable"));
}

TEST(Gallery, CopiesChunkByChunk) {
    // Each row fixes the host's answers and the exact calls they must lead to. A false or null
    // answer to "open" means refused, with no chunk read. A false answer to "close" means
    // unreadable, although all three chunks were written. A reader that throws after two chunks
    // leads to "cancel" in place of "close", and its own exception reaches the caller.
    const struct {
        const char *name;
        Value openAnswer, closeAnswer;
        std::optional<int> failAfter;
        std::optional<GalleryResult> result;  // none: the failure reaches the caller
        QStringList calls;
        int reads;
    } cases[] = {
        {"added", true, true, {}, GalleryResult::added, {"open", "write", "write", "write", "close"}, 4},
        {"not completed", true, false, {}, GalleryResult::unreadable, {"open", "write", "write", "write", "close"}, 4},
        {"refused", false, true, {}, GalleryResult::refused, {"open"}, 0},
        {"null open answer", Value(), true, {}, GalleryResult::refused, {"open"}, 0},
        {"stream fails after two chunks", true, true, 2, std::nullopt, {"open", "write", "write", "cancel"}, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new messenger and host for each row keep the recorded calls of one case out of the
        // next.
        Messenger messenger;
        GalleryHost host(messenger);
        host.openAnswer = c.openAnswer;
        host.closeAnswer = c.closeAnswer;
        Gallery gallery(messenger);
        int reads = 0;
        auto adding = gallery.add(QStringLiteral("clip.mp4"), QStringLiteral("video/mp4"),
                                  chunks({"ab", "cd", "ef"}, &reads, c.failAfter));
        if (c.result) {
            EXPECT_EQ(runTask(std::move(adding)), *c.result);
        } else {
            EXPECT_THROW(runTask(std::move(adding)), std::runtime_error);
        }
        EXPECT_EQ(host.calls, c.calls);
        EXPECT_EQ(reads, c.reads);
        // False for the row without a result, since an empty optional equals no value. The joined
        // bytes show that the chunks arrived in order and complete.
        if (c.result == GalleryResult::added) {
            EXPECT_EQ(host.written, QByteArray("abcdef"));
        }
    }
}

} // namespace
