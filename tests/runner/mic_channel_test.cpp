/*
 * Calls the runner's microphone channel as the application does and checks the replies. For the
 * "camera" method the channel gets a temporary folder in place of the device folder, filled with
 * plain files whose names and permissions decide the answer. For "default" the expected reply is
 * built from what Qt reports on the same machine, so the test holds with or without an audio
 * input. In each test the messenger is made before the channel that is attached to it.
 */
#include "mic_channel.h"

#include "channel_call.h"

#include <QAudioDevice>
#include <QFile>
#include <QMediaDevices>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include <iostream>

using namespace velmora::engine;

namespace {

const auto micChannel = QStringLiteral("brastel.quorin/mic");

// The whole map is compared, so a reply with an additional key would fail too.
Value status(const char *text) { return ValueMap{{QStringLiteral("status"), Value(text)}}; }

// ASSERT needs a function without a result, and a failure leaves only this helper: the calling
// test goes on.
void addNode(const QTemporaryDir &folder, const QString &name, QFile::Permissions permissions) {
    QFile node(folder.filePath(name));
    ASSERT_TRUE(node.open(QIODevice::WriteOnly));
    node.close();
    // Set after the writing is done, since a file without permissions could not be opened for it.
    ASSERT_TRUE(node.setPermissions(permissions));
}

TEST(MicChannel, CameraIsDeniedOnlyWhenNoDeviceNodeMayBeOpened) {
    const auto readable = QFile::ReadOwner | QFile::WriteOwner;
    // Default-constructed flags are empty: not even the owner may open the file.
    const QFile::Permissions closed;
    struct Case {
        const char *name;
        std::vector<std::pair<QString, QFile::Permissions>> nodes;
        const char *expected;
        // True where the expected answer depends on a file being refused, which does not happen
        // for root.
        bool needsPermissionChecks;
    };
    const std::vector<Case> cases{
        {"no camera at all", {}, "ok", false},
        {"an openable camera", {{QStringLiteral("video0"), readable}}, "ok", false},
        {"other devices do not count", {{QStringLiteral("audio0"), closed}}, "ok", false},
        {"one of two cameras may be opened",
         {{QStringLiteral("video0"), closed}, {QStringLiteral("video1"), readable}}, "ok", false},
        {"every camera refused", {{QStringLiteral("video0"), closed}, {QStringLiteral("video2"), closed}}, "denied",
         true},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        // Skips this one case and goes on, where GTEST_SKIP would end the whole test and lose any
        // cases after it.
        if (test.needsPermissionChecks && geteuid() == 0) {
            // File modes do not stop the superuser.
            std::cout << "[ SKIPPED  ] " << test.name << ": running as root" << std::endl;
            continue;
        }
        // A new folder for each case, so that no node of an earlier case is counted.
        QTemporaryDir devices;
        for (const auto &[name, permissions] : test.nodes)
            addNode(devices, name, permissions);
        Messenger messenger;
        runner::MicChannel channel(messenger, devices.path());
        const auto response = callChannel(messenger, micChannel, QStringLiteral("camera"), qint32(1));
        ASSERT_EQ(response.kind(), MethodResponse::Kind::success);
        // Having no camera gives "ok", not "denied": the denial needs at least one video node and
        // none that can be opened.
        EXPECT_EQ(response.value(), status(test.expected));
    }
}

TEST(MicChannel, DefaultNamesTheDefaultAudioInput) {
    Messenger messenger;
    runner::MicChannel channel(messenger);
    const auto response = callChannel(messenger, micChannel, QStringLiteral("default"));
    ASSERT_EQ(response.kind(), MethodResponse::Kind::success);
    const QAudioDevice input = QMediaDevices::defaultAudioInput();
    // Without an input the reply carries no "id" key at all, rather than an empty one.
    if (input.isNull()) {
        EXPECT_EQ(response.value(), status("none"));
    } else {
        EXPECT_EQ(response.value(), Value(ValueMap{{QStringLiteral("status"), Value("ok")},
                                                   {QStringLiteral("id"), QString::fromUtf8(input.id())}}));
    }
}

TEST(MicChannel, MethodNamesAreExact) {
    Messenger messenger;
    runner::MicChannel channel(messenger);
    // The first two differ from real methods in case alone, so the channel must compare names
    // exactly.
    for (const auto &method : {QStringLiteral("Camera"), QStringLiteral("DEFAULT"), QStringLiteral("record")})
        EXPECT_EQ(callChannel(messenger, micChannel, method).kind(), MethodResponse::Kind::notImplemented)
            << method.toStdString();
}

} // namespace
