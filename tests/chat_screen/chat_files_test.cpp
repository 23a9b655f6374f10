// Files and voice messages into a conversation, as a person brings them:
// dragged onto the window and pasted (through Qt's mime data and the
// runner's channels), reviewed and captioned on the send-media page, and a
// voice message recorded from a generated tone; the other person receives them.
#include "build_paths.h"
#include "chat_screen_window.h"
#include "layout_check.h"

#include "clipboard_channel.h"
#include "drop_target.h"
#include "gst_audio_recorder.h"

#include "engine/messenger.h"
#include "l10n/l10n.h"
#include "platform/audio_recorder.h"
#include "platform/host_channels.h"
#include "screens/chat/media_preview.h"
#include "screens/chat/send_media_page.h"
#include "screens/chat/voice_recording.h"
#include "toolkit/overlay_host.h"
#include "widgets/emoji_pill.h"
#include "widgets/formatters.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QUrl>

namespace {

using namespace std::chrono_literals;

// The runner's channels, on one messenger for the whole process, as the
// platform's file-drop service binds to the first one it meets.
velmora::engine::Messenger &hostMessenger() {
    // Built on the first call and kept until the process ends, so the drop targets and clipboard
    // channels that each test makes from this reference are gone before it is.
    static velmora::engine::Messenger messenger;
    return messenger;
}

// Recorders of a generated tone in place of a microphone.
class ToneRecorders final : public AudioRecorders {
public:
    std::unique_ptr<AudioRecorder> create() override {
        // Each call builds a new recorder, handed over to the caller. A live source gives out
        // samples at the pace of real time, so a test that wants sound in its recording has to let
        // real milliseconds pass; advancing the test clock adds none.
        return std::make_unique<GstAudioRecorder>(QStringLiteral("audiotestsrc is-live=true wave=sine freq=440 volume=0.5"));
    }
};

// The screenshot test calls mkpath on this before saving, then appends names such as
// "/drop_fr_light_narrow.png".
const QString shotFolder = screenshotFolder(QStringLiteral("chat_files"));

// Draws a blue field with a sand-coloured band over rows 280 to 419, the lowest third of the 420,
// and encodes it as PNG in memory. The buffer writes straight into png, so the array is complete
// once save returns and no file on disk is involved.
QByteArray harbourPicture() {
    QImage image(640, 420, QImage::Format_RGB32);
    image.fill(QColor(30, 110, 170));
    for (int y = 280; y < 420; ++y)
        for (int x = 0; x < 640; ++x)
            image.setPixelColor(x, y, QColor(220, 200, 150));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Opens the send-media page over the conversation and forgets its answer.
QCoro::Task<> openPage(QWidget *context, AppState *state, QList<OutgoingFile> files) {
    // The list is a parameter by value, so it lives in the coroutine's frame: the task can stay
    // suspended here while the page is open even after the caller's own list is gone. The context
    // and state are plain pointers and must outlive the page.
    co_await showSendMediaPage(context, state, std::move(files), QStringLiteral("bob"));
}

// Puts two signed-in clients at the ends of one conversation. Input enters at Alice's window as
// real Qt drag, key, mouse and touch events, and what was sent is read from Bob's state through
// receivedFiles(). The test framework builds a new fixture for each test, while the messenger, the
// installed recorders and the clipboard belong to the process. That is why the constructor sets
// them up and the destructor puts recorders and clipboard back.
class ChatFilesTest : public ChatScreenClients {
protected:
    // Runs before SetUp, so the host channels and the tone recorders are in place before either
    // client signs in or a chat is opened.
    ChatFilesTest() {
        HostChannels::attach(&hostMessenger());
        installAudioRecorders(std::make_shared<ToneRecorders>());
    }
    // Runs after TearDown. The recorders and the clipboard are shared by the process, so anything
    // left there would be met by the next test.
    ~ChatFilesTest() override {
        installAudioRecorders(nullptr);
        QGuiApplication::clipboard()->clear();
    }

    // Alice and Bob in a direct conversation; Alice's window shows it, ready for drops and pastes.
    void SetUp() override {
        ChatScreenClients::SetUp();
        // Both pointers refer to clients returned by reference from the base fixture; this class
        // doesn't own them.
        alice = &signIn(QStringLiteral("alice"));
        bob = &signIn(QStringLiteral("bob"));
        conversationId = directBetween(*alice, *bob);
        view = openChat(*alice, conversationId);
        // A fatal failure here makes the framework skip the test body, so the tests may use view
        // without checking it again. TearDown still runs, and resetting the two empty pointers
        // there does nothing.
        ASSERT_NE(view, nullptr);
        // The target is built on the window object itself, not on the client, so it belongs to the
        // window that openChat has just shown.
        dropTarget = std::make_unique<runner::FileDropTarget>(hostMessenger(), *alice->window);
        clipboard = std::make_unique<runner::ClipboardChannel>(hostMessenger());
    }
    // Takes down the two channel ends while the messenger and the clients they were built with are
    // still there.
    void TearDown() override {
        dropTarget.reset();
        clipboard.reset();
    }

    // Writes the content under the fixture's root folder and returns the full path. The QFile
    // closes as the function returns, so the bytes are on disk before a drop or paste names the
    // file. The check is EXPECT because ASSERT can't be used in a function that returns a value.
    QString file(const QString &name, const QByteArray &content) const {
        const QString path = root.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(content);
        return path;
    }
    // The image format follows the extension in the name, so "harbour.png" is a real PNG of 64 by
    // 48 pixels.
    QString picture(const QString &name, QColor colour) const {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = root.filePath(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }

    // Carries the paths as local file URLs, the form in which desktop file managers hand over
    // files. The caller owns the result: drag events merely point to it, so it must live until the
    // drop, while the clipboard takes it over, which is why the paste cases call release().
    static std::unique_ptr<QMimeData> filesData(const QStringList &paths) {
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const QString &path : paths)
            urls.append(QUrl::fromLocalFile(path));
        data->setUrls(urls);
        return data;
    }

    // Drags the files over Alice's window: whether the window shows, within a second, that it would take them.
    bool dragOver(const QMimeData &data) {
        QWidget *window = alice->window.get();
        // The enter event is sent once and its own verdict is not read; the answer is taken from
        // the moves that follow.
        QDragEnterEvent enter(QPoint(600, 400), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &enter);
        // The application answers the runner on a later turn of the event loop.
        return waitUntil(
            [&] {
                // A new move is sent on each poll, since the verdict is stored in the event and an
                // earlier one would keep its old answer. Acceptance ends the wait at once, but a
                // refusal is known only when the full second has passed, so each expected refusal
                // costs about a second.
                QDragMoveEvent move(QPoint(610, 410), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                QCoreApplication::sendEvent(window, &move);
                return move.isAccepted() && move.dropAction() == Qt::CopyAction;
            },
            1s);
    }
    // Sends the drop alone, at the point of the last move. It belongs after a dragOver that
    // returned true, as a drop ends a drag that the window has already been asked about.
    void drop(const QMimeData &data) {
        QDropEvent event(QPointF(610, 410), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(alice->window.get(), &event);
    }
    // Ends the drag without a drop. The short wait runs the event loop so that the application can
    // react before the test looks at the hover state.
    void leave() {
        QDragLeaveEvent event;
        QCoreApplication::sendEvent(alice->window.get(), &event);
        QTest::qWait(50);
    }

    // Looked up afresh on each call, so a null result is how the tests tell that the page is
    // closed.
    SendMediaPage *page() const { return alice->find<SendMediaPage>(QStringLiteral("send-media-page")); }
    // The outcome of the wait is not reported here: on a timeout the result is null, and callers
    // assert on it before using the page.
    SendMediaPage *waitForPage() const {
        waitUntil([this] { return page() != nullptr; });
        return page();
    }
    QString notice() const { return toolkit::SnackBarHost::of(alice->window.get())->currentText(); }

    // If the control is missing, the ASSERT records a failure and returns from click only; the
    // calling test goes on with its next line.
    void click(const QString &key) const {
        QWidget *control = alice->find(key);
        ASSERT_NE(control, nullptr) << key.toStdString();
        QTest::mouseClick(control, Qt::LeftButton);
    }
    void pressKeys(QWidget *widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const {
        QTest::keyClick(widget, Qt::Key(key), modifiers);
    }

    // The messages that arrived at Bob with an attachment and were opened, oldest first.
    QList<Message> receivedFiles() const {
        // Read from Bob's state on each call. A message still waiting to be opened is left out, so
        // the count can trail what has arrived; tests that expect files poll this, and those that
        // expect none wait a while first.
        QList<Message> files;
        for (const Message &message : bob->state->messages(conversationId))
            if (!message.attachments.isEmpty() && message.senderId == alice->userId &&
                message.e2eeState == E2EEState::open)
                files.append(message);
        return files;
    }

    ChatClient *alice = nullptr;
    ChatClient *bob = nullptr;
    qint64 conversationId = 0;
    // Valid for the window it was opened in. A test that makes the conversation show anew has to
    // fetch it again, as the short-window test does after its resize.
    ChatView *view = nullptr;
    std::unique_ptr<runner::FileDropTarget> dropTarget;
    std::unique_ptr<runner::ClipboardChannel> clipboard;
};

} // namespace

TEST_F(ChatFilesTest, DroppedFilesGoThroughThePageToThePeerWithTheirCaptions) {
    // Three files go in and two come out. They keep their order, so index 0 is the agenda, 1 the
    // picture and 2 the route, which is removed before sending. The data stays in a local because
    // the drag and the drop both point to it.
    const auto data = filesData({file(QStringLiteral("agenda.txt"), "10:00 start\n"),
                                 picture(QStringLiteral("harbour.png"), QColor(40, 120, 200)),
                                 file(QStringLiteral("route.pdf"), "%PDF-1.4\n")});
    ASSERT_TRUE(dragOver(*data));
    EXPECT_TRUE(view->dropHover());
    EXPECT_NE(alice->find(QStringLiteral("drop-overlay")), nullptr);
    drop(*data);
    SendMediaPage *shown = waitForPage();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(alice->find(QStringLiteral("drop-overlay")), nullptr);
    EXPECT_TRUE(shown->accessibleName().contains(QStringLiteral("bob"), Qt::CaseInsensitive)) << "titled with the conversation";
    EXPECT_EQ(alice->window->findChildren<MediaThumb *>().size(), 3);

    // A caption for the first file, then the second (through its thumbnail), whose caption is only spaces.
    auto *caption = alice->find<QPlainTextEdit>(QStringLiteral("send-media-caption"));
    ASSERT_NE(caption, nullptr);
    caption->setFocus();
    typeInto(caption, QStringLiteral("Programme de samedi"));
    // Moves from file 0 to file 1. The caption field is shared by the files, so it must come up
    // empty here and not still hold the agenda's caption.
    QTest::mouseClick(alice->window->findChildren<MediaThumb *>().at(1), Qt::LeftButton);
    EXPECT_EQ(shown->draft().current(), 1);
    EXPECT_TRUE(caption->toPlainText().isEmpty());
    typeInto(caption, QStringLiteral("   "));
    // The third goes: the delete button removes the file shown.
    QTest::mouseClick(alice->window->findChildren<MediaThumb *>().at(2), Qt::LeftButton);
    // With file 2 shown, the count goes from 3 to 2 and index 2 no longer exists, so the page
    // falls back to index 1. Its three spaces must come back into the field, which shows that
    // captions stay with their files.
    click(QStringLiteral("send-media-delete"));
    EXPECT_EQ(shown->draft().count(), 2);
    EXPECT_EQ(shown->draft().current(), 1);
    EXPECT_EQ(caption->toPlainText(), QStringLiteral("   "));
    click(QStringLiteral("send-media-send"));

    // Each file travels as a message of its own with its own caption, so two files mean two
    // messages. The 20 seconds are a ceiling, not a fixed wait.
    ASSERT_TRUE(waitUntil([&] { return receivedFiles().size() == 2; }, 20s));
    const QList<Message> received = receivedFiles();
    EXPECT_EQ(received[0].attachments.first().name, QStringLiteral("agenda.txt"));
    EXPECT_EQ(received[0].text, QStringLiteral("Programme de samedi"));
    EXPECT_EQ(received[1].kind, QStringLiteral("image"));
    EXPECT_EQ(received[1].attachments.first().name, QStringLiteral("harbour.png"));
    // The caption of three spaces reaches the other person as no text at all.
    EXPECT_EQ(received[1].text, QString());
    EXPECT_EQ(page(), nullptr);
}

TEST_F(ChatFilesTest, APasteTakesFilesOrAPictureOnlyWhereTheClipboardMeansThem) {
    // Each case fills either pageFile or pastedText, and an empty pageFile selects the check on
    // pasted text.
    struct Case {
        const char *name;
        // A function and not ready-made data, because the clipboard takes ownership of what it is
        // given and deletes it later; each paste gets an object of its own.
        std::function<QMimeData *()> clipboardData;
        bool editing;
        // The one file the page shows (a pattern), or the text pasted into the field.
        QString pageFile;
        QString pastedText;
    };
    const QImage screenshot = [] {
        QImage image(32, 32, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        return image;
    }();
    const QString notes = file(QStringLiteral("notes.txt"), "bring rope\n");
    // The functions hold references to screenshot and notes, so those two must be declared first
    // and outlive this list.
    const QList<Case> cases{
        {"a screenshot", [&] {
             auto *data = new QMimeData;
             data->setImageData(screenshot);
             return data;
         }, false, QStringLiteral("^image-\\d{8}T\\d{6}\\.png$"), {}},
        {"a picture with its bare address", [&] {
             auto *data = new QMimeData;
             data->setImageData(screenshot);
             // The text is nothing but an address once the spaces and the line break around it are
             // ignored, so the picture wins and is named by pattern, for instance
             // image-20260102T030405.png. In the next case the text is a sentence, and there the
             // text wins over the same picture.
             data->setText(QStringLiteral("  https://example.org/boat.png \n"));
             return data;
         }, false, QStringLiteral("^image-\\d{8}T\\d{6}\\.png$"), {}},
        {"a picture with a paragraph", [&] {
             auto *data = new QMimeData;
             data->setImageData(screenshot);
             data->setText(QStringLiteral("See you at the harbour"));
             return data;
         }, false, {}, QStringLiteral("See you at the harbour")},
        {"copied files", [&] {
             QMimeData *data = filesData({notes}).release();
             // The path is on the clipboard as text next to the file URL. Outside editing the file
             // is taken and the text ignored; the last case pastes the same data while editing and
             // expects just the path as text.
             data->setText(notes);
             return data;
         }, false, QStringLiteral("^notes\\.txt$"), {}},
        {"copied files while editing a message", [&] {
             QMimeData *data = filesData({notes}).release();
             data->setText(notes);
             return data;
         }, true, {}, notes},
    };
    // The editing case needs a message of Alice's own, and the task has to finish before the
    // lookup below can be dereferenced.
    runTask(alice->state->sendText(conversationId, QStringLiteral("first draft")));
    const Message own = *find(*alice, conversationId, QStringLiteral("first draft"));
    ComposerField *field = view->composer()->field();
    for (const Case &c : cases) {
        if (c.editing)
            view->composer()->startEdit(own);
        // Cleared after startEdit, so that nothing already in the field mixes with the paste; the
        // checks below compare the whole text.
        field->setProgramText(QString());
        QGuiApplication::clipboard()->setMimeData(c.clipboardData());
        field->setFocus();
        pressKeys(field, Qt::Key_V, Qt::ControlModifier);
        if (!c.pageFile.isEmpty()) {
            SendMediaPage *shown = waitForPage();
            // Fatal, since the lines below use the pointer. A missing page ends the whole test,
            // not just this case.
            ASSERT_NE(shown, nullptr) << c.name;
            ASSERT_EQ(shown->draft().count(), 1) << c.name;
            EXPECT_TRUE(QRegularExpression(c.pageFile).match(shown->draft().file(0).name()).hasMatch())
                << c.name << ": " << shown->draft().file(0).name().toStdString();
            // Cancelled: nothing goes, the composer stays as it was.
            click(QStringLiteral("send-media-close"));
            EXPECT_TRUE(waitUntil([&] { return page() == nullptr; })) << c.name;
            EXPECT_TRUE(field->text().isEmpty()) << c.name;
        } else {
            EXPECT_TRUE(waitUntil([&] { return field->text() == c.pastedText; })) << c.name << ": " << field->text().toStdString();
            EXPECT_EQ(page(), nullptr) << c.name;
        }
        if (c.editing)
            view->composer()->closeBanner();
    }
    // Leaves time for a file sent by mistake to reach Bob; without the wait an empty list would
    // prove little.
    QTest::qWait(300);
    EXPECT_TRUE(receivedFiles().isEmpty());
}

TEST_F(ChatFilesTest, NoDropIsTakenWhileTheConversationCannotTakeFiles) {
    runTask(alice->state->sendText(conversationId, QStringLiteral("to edit")));
    const Message own = *find(*alice, conversationId, QStringLiteral("to edit"));
    const auto data = filesData({file(QStringLiteral("a.txt"), "a")});
    // enter puts the conversation into a state that refuses files and leave undoes it, so the
    // cases can run one after another on the same view.
    struct Case {
        const char *name;
        std::function<void()> enter;
        std::function<void()> leave;
    };
    const QList<Case> cases{
        {"editing a message", [&] { view->composer()->startEdit(own); }, [&] { view->composer()->closeBanner(); }},
        {"recording a voice message",
         [&] {
             runTask(view->composer()->voice().start());
             ASSERT_TRUE(view->composer()->recording());
         },
         [&] { runTask(view->composer()->voice().finish(false)); }},
        {"another page over the conversation",
         [&] {
             const QList<OutgoingFile> one{OutgoingFile::inMemory(QStringLiteral("x.txt"), "x")};
             // Detached because the task doesn't finish until the page is closed; waiting for it
             // here would hold up the test before it could try the drag. The case's leave function
             // closes the page and so lets the task end.
             alice->state->detach(openPage(view, alice->state.get(), one), "test: ");
             ASSERT_NE(waitForPage(), nullptr);
         },
         [&] {
             click(QStringLiteral("send-media-close"));
             waitUntil([&] { return page() == nullptr; });
         }},
    };
    for (const Case &c : cases) {
        c.enter();
        EXPECT_FALSE(dragOver(*data)) << c.name;
        EXPECT_FALSE(view->dropHover()) << c.name;
        EXPECT_EQ(alice->find(QStringLiteral("drop-overlay")), nullptr) << c.name;
        // The drag is withdrawn before the state is undone, so the next case starts with an enter
        // event of its own and not in the middle of an old drag.
        leave();
        c.leave();
    }
    // Free again, the same drag shows.
    EXPECT_TRUE(dragOver(*data));
    leave();
    EXPECT_FALSE(view->dropHover());
}

TEST_F(ChatFilesTest, AFileOverTheLimitOrAFolderIsRefusedBeforeThePage) {
    QStringList notices;
    // Gathers each notice as it is shown. The snack bar's current text alone would miss the first
    // notice if the second replaced it.
    QObject::connect(toolkit::SnackBarHost::of(alice->window.get()), &toolkit::SnackBarHost::shown,
            [&notices](const QString &text) { notices.append(text); });
    QDir(root.path()).mkdir(QStringLiteral("photos"));
    const auto folder = filesData({root.filePath(QStringLiteral("photos"))});
    // A folder is accepted while it hovers and is turned down only on the drop, with a notice.
    ASSERT_TRUE(dragOver(*folder));
    drop(*folder);
    // A picture of 120 MiB: pictures are never sent above 100 MiB.
    const QString big = root.filePath(QStringLiteral("panorama.png"));
    QFile out(big);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // Sets the length without writing 120 MiB of data: 120 * 1024 * 1024 is 125,829,120 bytes
    // against a limit of 104,857,600. The name ends in .png, and the file must be closed before
    // the drop reads its size.
    ASSERT_TRUE(out.resize(qint64(120) * 1024 * 1024));
    out.close();
    // The small file is within the limit, yet the page must not open for it either: one file that
    // is too large stops the whole batch.
    const auto batch = filesData({file(QStringLiteral("small.txt"), "fine"), big});
    ASSERT_TRUE(dragOver(*batch));
    drop(*batch);

    // The expected texts are built in the view's own locale, so the comparison doesn't depend on
    // the language the test runs in.
    const QLocale here = view->locale();
    const l10n::Params limit{{QStringLiteral("name"), QStringLiteral("panorama.png")},
                             {QStringLiteral("max"), formatSize(here, qint64(100) * 1024 * 1024)}};
    const QStringList expected{l10n::tr(here, QStringLiteral("drop_folder")),
                               l10n::tr(here, QStringLiteral("file_too_large"), limit)};
    // Compares the whole list, so the order counts and any further notice fails the test as well.
    EXPECT_TRUE(waitUntil([&] { return notices == expected; }, 10s)) << notices.join(u'|').toStdString();
    EXPECT_EQ(page(), nullptr);
    EXPECT_TRUE(receivedFiles().isEmpty());
}

TEST_F(ChatFilesTest, AVoiceMessageRecordedWithTheMicAnswersTheMessageAndCarriesItsWave) {
    runTask(bob->state->sendText(conversationId, QStringLiteral("Are you coming?")));
    ASSERT_TRUE(waitUntil([&] { return find(*alice, conversationId, QStringLiteral("Are you coming?")).has_value(); }));
    const Message question = *find(*alice, conversationId, QStringLiteral("Are you coming?"));
    view->composer()->startReply(question);

    click(QStringLiteral("composer-mic"));
    ASSERT_TRUE(waitUntil([&] { return view->composer()->recording(); }));
    EXPECT_NE(alice->find(QStringLiteral("recording-bar")), nullptr);
    EXPECT_EQ(alice->find(QStringLiteral("composer-pill")), nullptr);
    EXPECT_EQ(alice->find(QStringLiteral("composer-mic")), nullptr) << "tap mode sends with its own button";
    // Two clocks are at work. The real 800 ms let the live tone deliver samples for the wave,
    // while the 2 seconds on the test clock below set the length, hence exactly 2000 ms at the
    // end. The pause and the resume add nothing, as the test clock stands still between them.
    QTest::qWait(800);
    clock.advance(2s);
    auto *pause = alice->find<QAbstractButton>(QStringLiteral("record-pause"));
    ASSERT_NE(pause, nullptr);
    // The button's accessible name changes when the recording pauses and returns when it resumes.
    // Comparing with the first label follows both steps without naming any translated text.
    const QString pauseLabel = pause->accessibleName();
    QTest::mouseClick(pause, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return pause->accessibleName() != pauseLabel; }));
    QTest::mouseClick(pause, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return pause->accessibleName() == pauseLabel; }));
    click(QStringLiteral("record-send"));

    EXPECT_TRUE(waitUntil([&] { return !view->composer()->recording(); }));
    EXPECT_NE(alice->find(QStringLiteral("composer-pill")), nullptr);
    // Waits for the wave as well as the message, so the checks below don't run on an attachment
    // whose wave is still empty.
    ASSERT_TRUE(waitUntil([&] {
        const QList<Message> received = receivedFiles();
        return received.size() == 1 && !received.first().attachments.first().wave.isEmpty();
    }, 20s));
    EXPECT_FALSE(view->composer()->modes().replyTarget().has_value()) << "the reply went with the voice message";
    const Message voice = receivedFiles().first();
    EXPECT_EQ(voice.kind, QStringLiteral("voice"));
    EXPECT_EQ(voice.replyToId(), std::optional<qint64>(question.id));
    EXPECT_EQ(voice.attachments.first().durationMs, 2000);
    EXPECT_FALSE(voice.attachments.first().wave.isEmpty());
}

TEST_F(ChatFilesTest, AFingerHeldOnTheMicRecordsWhileHeldAndSendsOnRelease) {
    // A finger on a touch screen, through the window system's touch events.
    const std::unique_ptr<QPointingDevice> finger(QTest::createTouchDevice());
    auto *mic = alice->find<QAbstractButton>(QStringLiteral("composer-mic"));
    ASSERT_NE(mic, nullptr);
    const QPoint middle = mic->rect().center();
    // The touch sequence is a temporary that sends its events when the statement ends, so the
    // press has been delivered before the clock moves.
    QTest::touchEvent(mic, finger.get()).press(0, middle, mic);
    // Carries the test clock to the hold delay with the finger still down, which turns the touch
    // into a hold.
    clock.advance(VoiceRecording::holdDelay);
    ASSERT_TRUE(waitUntil([&] { return view->composer()->recording(); }));
    EXPECT_TRUE(view->composer()->voice().holding());
    EXPECT_EQ(alice->find(QStringLiteral("composer-mic")), mic) << "the same button stays under the finger";
    EXPECT_NE(alice->find(QStringLiteral("record-slide-hint")), nullptr);
    EXPECT_EQ(alice->find(QStringLiteral("record-send")), nullptr);
    QTest::qWait(600);
    clock.advance(1s);
    // Forty pixels to the left read as a slide of +40. That is too short to cancel, so the release
    // at the same point still sends the recording.
    QTest::touchEvent(mic, finger.get()).move(0, middle - QPoint(40, 0), mic);
    EXPECT_EQ(view->composer()->voice().slide(), 40);
    QTest::touchEvent(mic, finger.get()).release(0, middle - QPoint(40, 0), mic);
    EXPECT_FALSE(view->composer()->recording());
    ASSERT_TRUE(waitUntil([&] { return receivedFiles().size() == 1; }, 20s));
    EXPECT_EQ(receivedFiles().first().kind, QStringLiteral("voice"));
    QTest::qWait(200);
    EXPECT_FALSE(view->composer()->recording()) << "the click that ends the hold starts nothing";
}

TEST_F(ChatFilesTest, AQuickTouchOnTheMicRecordsByTaps) {
    const std::unique_ptr<QPointingDevice> finger(QTest::createTouchDevice());
    auto *mic = alice->find<QAbstractButton>(QStringLiteral("composer-mic"));
    ASSERT_NE(mic, nullptr);
    // Lifted before the hold delay: tap mode, with its buttons.
    QTest::touchEvent(mic, finger.get()).press(0, mic->rect().center(), mic);
    // The test clock doesn't move between press and release, so the touch counts as shorter than
    // the hold delay however slowly the machine runs.
    QTest::touchEvent(mic, finger.get()).release(0, mic->rect().center(), mic);
    ASSERT_TRUE(waitUntil([&] { return view->composer()->recording(); }));
    EXPECT_FALSE(view->composer()->voice().holding());
    EXPECT_NE(alice->find(QStringLiteral("record-send")), nullptr);
    click(QStringLiteral("record-discard"));
    ASSERT_TRUE(waitUntil([&] { return !view->composer()->recording(); }));
}

TEST_F(ChatFilesTest, ATouchTheSystemCancelsDiscardsItsHold) {
    const std::unique_ptr<QPointingDevice> finger(QTest::createTouchDevice());
    auto *mic = alice->find<QAbstractButton>(QStringLiteral("composer-mic"));
    ASSERT_NE(mic, nullptr);
    QTest::touchEvent(mic, finger.get()).press(0, mic->rect().center(), mic);
    clock.advance(VoiceRecording::holdDelay);
    ASSERT_TRUE(waitUntil([&] { return view->composer()->voice().holding(); }));
    clock.advance(2s);
    // The system takes the touch (a gesture of its own, a call coming in).
    QTouchEvent cancel(QEvent::TouchCancel, finger.get());
    // Sent straight to the button and handled before the call returns, so the recording must
    // already be over on the next line. The wait after it gives a voice message sent by mistake
    // time to arrive.
    QCoreApplication::sendEvent(mic, &cancel);
    EXPECT_FALSE(view->composer()->recording());
    QTest::qWait(500);
    EXPECT_TRUE(receivedFiles().isEmpty()) << "nothing recorded in the cancelled hold is sent";
    EXPECT_FALSE(view->composer()->recording());
}

TEST_F(ChatFilesTest, AShortWindowMakesRoomForTheEmojiPanelAndBackClosesOnlyThePanel) {
    alice->resize({800, 450});
    // The narrower window shows the conversation anew.
    view = shownChat(*alice);
    ASSERT_NE(view, nullptr);
    QList<OutgoingFile> files;
    for (const QString &name : {QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt")})
        files.append(OutgoingFile::inMemory(name, name.toUtf8()));
    // Two levels of optional: the outer one is filled when the page's task finishes, the inner one
    // holds a value only if the page was answered. The end of the test expects the outer filled
    // and the inner empty.
    std::optional<SendMediaPage::Answer> answer;
    // The coroutine reaches its captures through the lambda object, so the lambda is a named local
    // that outlives the task; called as a temporary, it would be gone at the first suspension.
    auto showing = [&]() -> QCoro::Task<> { answer = co_await showSendMediaPage(view, alice->state.get(), files, QString()); };
    alice->state->detach(showing(), "test: ");
    SendMediaPage *shown = waitForPage();
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(alice->find(QStringLiteral("send-media-strip")), nullptr);
    // A sideways drag over the previews turns the page on; a sideways scroll turns it back.
    QWidget *pager = alice->find(QStringLiteral("send-media-pager"));
    ASSERT_NE(pager, nullptr);
    const QPoint middle = pager->rect().center();
    QTest::mousePress(pager, Qt::LeftButton, {}, middle);
    // Released a third of the pager's width left of the press: on a pager 600 pixels wide that is
    // 200 pixels, and the page goes from file 0 to file 1.
    QTest::mouseRelease(pager, Qt::LeftButton, {}, middle - QPoint(pager->width() / 3, 0));
    EXPECT_EQ(shown->draft().current(), 1);
    // (A wheel event sent by hand goes to its receiver only, without the window system's propagation.)
    const QPoint onPage = pager->mapTo(shown, middle);
    // One wheel notch sideways: an angle delta of +120 on the x axis goes back one file, from 1 to
    // 0. The position is mapped into the page because the page is the receiver.
    QWheelEvent back(onPage, shown->mapToGlobal(onPage), {}, QPoint(120, 0), Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(shown, &back);
    EXPECT_EQ(shown->draft().current(), 0);
    auto *caption = alice->find<QPlainTextEdit>(QStringLiteral("send-media-caption"));
    // Taken before the panel opens, as the upper bound for the three-line caption typed below.
    const int twoLines = caption->height();
    click(QStringLiteral("emoji-pill-toggle"));
    ASSERT_TRUE(shown->emojiOpen());
    EXPECT_EQ(alice->find(QStringLiteral("send-media-strip")), nullptr) << "a short window hides the strip for the panel";
    typeInto(caption, QStringLiteral("one\ntwo\nthree"));
    EXPECT_LE(caption->height(), twoLines) << "one line while the panel is open";
    // Escape works from the innermost layer outwards: the first press closes the emoji panel and
    // leaves the same page standing, the second closes the page and ends its task.
    pressKeys(caption, Qt::Key_Escape);
    EXPECT_FALSE(shown->emojiOpen());
    EXPECT_EQ(page(), shown) << "back closed only the panel";
    pressKeys(caption, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(answer->has_value()) << "closed without an answer";
}

// The screens of files and voice messages in the four languages, light and
// dark, narrow and wide: the drop overlay, the recording bar while paused,
// and the send-media page with a caption on a picture and on a document;
// saved under the build folder's "screenshots/chat_files/" for review.
TEST_F(ChatFilesTest, ScreenshotsOfFilesAndVoiceMessages) {
    // Four languages, two themes and two widths make 16 rounds, and each saves four pictures, so a
    // full run writes 64 files.
    ChatClient &client = *alice;
    const qint64 id = conversationId;
    const QList<OutgoingFile> files{OutgoingFile::inMemory(QStringLiteral("harbour.png"), harbourPicture()),
                                    OutgoingFile::inMemory(QStringLiteral("Programme de la régate 2026.pdf"),
                                                           QByteArray(183'000, 'x'))};
    QDir().mkpath(shotFolder);
    for (const QString &language : {QStringLiteral("fr"), QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("it")}) {
        runTask(client.state->setLocale(language));
        for (const bool dark : {false, true}) {
            client.state->setThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
            for (const bool wide : {false, true}) {
                const QString suffix = QStringLiteral("%1_%2_%3.png")
                                           .arg(language, dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                                wide ? QStringLiteral("wide") : QStringLiteral("narrow"));
                // The old window goes first, so that openChat builds one at the new size. The old
                // view goes with it, and the local view below takes the place of the fixture's
                // field for this round.
                client.window.reset();
                ChatView *view = openChat(client, id, wide ? QSize(1200, 800) : QSize(420, 800));
                ASSERT_NE(view, nullptr);

                // The drop overlay: the window as seen; the check reads the overlay, which covers the controls below.
                view->onFilesHover(true);
                QTest::qWait(30);
                EXPECT_TRUE(client.window->grab().save(shotFolder + QStringLiteral("/drop_") + suffix));
                EXPECT_TRUE(cleanLayout(client.find(QStringLiteral("drop-overlay"))));
                view->onFilesHover(false);

                // The recording bar, paused at 0:07.
                VoiceRecording &voice = view->composer()->voice();
                runTask(voice.start());
                // The clock moves 7 seconds before the pause and not after it, so each picture
                // shows the same time.
                clock.advance(7s);
                runTask(voice.togglePause());
                QTest::qWait(30);
                EXPECT_TRUE(cleanLayout(client.window.get(), shotFolder + QStringLiteral("/recording_") + suffix));
                runTask(voice.finish(false));

                // The send-media page on the picture, with its caption.
                client.state->detach(openPage(view, client.state.get(), files), "shot: ");
                ASSERT_TRUE(waitUntil([&] { return client.find(QStringLiteral("send-media-page")) != nullptr; }));
                auto *page = client.find<SendMediaPage>(QStringLiteral("send-media-page"));
                // The picture is read and decoded away from the event loop.
                QTest::qWait(300);
                auto *caption = client.find<QPlainTextEdit>(QStringLiteral("send-media-caption"));
                caption->setFocus();
                typeInto(caption, QStringLiteral("Le port au petit matin ⛵"));
                QTest::qWait(30);
                EXPECT_TRUE(cleanLayout(client.window.get(), shotFolder + QStringLiteral("/send_media_") + suffix));
                // Turns to the document for the second picture of the page; the caption typed
                // above belongs to file 0.
                page->showFile(1);
                QTest::qWait(100);
                EXPECT_TRUE(cleanLayout(client.window.get(), shotFolder + QStringLiteral("/send_media_file_") + suffix));
                // Closes the page so that its detached task can end before the next round resets
                // the window.
                toolkit::OverlayHost::of(page)->dismissTop();
                QTest::qWait(30);
            }
        }
    }
}
