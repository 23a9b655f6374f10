// Files between two applications through the loopback service: what one
// sends, the other receives byte for byte, and downloads are held to what
// the attachment declares.
#include "many_clients.h"

#include "attachment_routes.h"
#include "fake_file_dialogs.h"

#include "api/api_exception.h"
#include "crypto/file_cipher.h"
#include "crypto/secure_random.h"
#include "platform/outgoing_file.h"
#include "platform/save_and_share.h"
#include "state/media_loads.h"
#include "storage/local_db.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>

namespace {

// Files used in one test get different seeds, so that contents swapped between two attachments
// would be noticed.
QByteArray randomBytes(qint64 size, quint32 seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

// A real 64 x 48 picture, where the other files of these tests are arbitrary bytes that do not
// decode.
QByteArray pngPicture() {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class Files : public ManyClients {
protected:
    // The attachment of the opened message of that kind, once it arrived.
    std::optional<AttachmentRef> received(const Client &client, qint64 conversationId, const QString &kind) {
        // The loop does not stop at the first match, so the last message of that kind wins. On a
        // timeout the result stays empty, which callers have to assert before they dereference it.
        // A positive id leaves out messages still pending.
        std::optional<AttachmentRef> found;
        waitUntil([&] {
            for (const Message &m : client.state->messages(conversationId))
                if (m.id > 0 && m.kind == kind && m.e2eeState == E2EEState::open && !m.attachments.isEmpty())
                    found = m.attachments.first();
            return found.has_value();
        });
        return found;
    }

    QString writeFile(const QString &name, const QByteArray &bytes) {
        const QString path = root.filePath(name);
        QFile file(path);
        // EXPECT and not ASSERT, because ASSERT can only be used in functions that return void.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // The QFile is closed, and so flushed, when it goes out of scope; the caller gets a path
        // whose content is complete.
        return path;
    }

    // Asks for one byte range and returns the body alone; the HTTP status is not looked at, so
    // callers compare the bytes.
    static QByteArray fetch(const QString &address, const QByteArray &range) {
        QNetworkAccessManager network;
        QNetworkRequest request{QUrl(address)};
        request.setRawHeader("Range", range);
        QNetworkReply *reply = network.get(request);
        waitUntil([reply] { return reply->isFinished(); });
        // The body is read before the function returns, since the reply belongs to the local
        // network manager and goes with it.
        const QByteArray body = reply->readAll();
        reply->deleteLater();
        return body;
    }
};

TEST_F(Files, PhotoVideoAndDocumentArriveByteExactAndTheSenderKeepsItsCopy) {
    Client &alice = signIn(QStringLiteral("alice"));
    Client &bob = signIn(QStringLiteral("bob"));
    const qint64 id = conversation({&alice, &bob});
    const QByteArray photo = pngPicture();
    // Given as a file on disk, unlike the other two, so that a large upload is streamed rather
    // than held in memory.
    const QByteArray video = randomBytes(40 * 1024 * 1024, 7);
    // The odd size cannot be divided evenly into chunks of a power of two, so the last chunk is a
    // partial one.
    const QByteArray document = randomBytes(3 * 1024 * 1024 + 17, 8);
    QList<OutgoingFile> files{OutgoingFile::inMemory(QStringLiteral("photo.png"), photo),
                              OutgoingFile::fromXFile(writeFile(QStringLiteral("film.mp4"), video)),
                              OutgoingFile::inMemory(QStringLiteral("notes.pdf"), document)};
    runTask(alice.state->sendFiles(id, files), std::chrono::seconds(280));

    const auto photoAtBob = received(bob, id, QStringLiteral("image"));
    const auto videoAtBob = received(bob, id, QStringLiteral("video"));
    const auto documentAtBob = received(bob, id, QStringLiteral("file"));
    ASSERT_TRUE(photoAtBob && videoAtBob && documentAtBob);
    // The declared size is that of the plain content, not of the sealed file.
    EXPECT_EQ(videoAtBob->size, video.size());
    // The content is random, so the type can only come from the file name: film.mp4 gives
    // video/mp4.
    EXPECT_EQ(videoAtBob->mime, QStringLiteral("video/mp4"));
    EXPECT_EQ(documentAtBob->mime, QStringLiteral("application/pdf"));

    // The sender's copies are in its cache: the streamed video as the very
    // sealed file that went up, the others from memory.
    for (const AttachmentRef &attachment : {*photoAtBob, *videoAtBob, *documentAtBob})
        EXPECT_TRUE(waitUntil([&] { return alice.state->hasLocalCopy(attachment); })) << attachment.name.toStdString();
    // Bob's picture is compared with the bytes Alice's state holds, not with `photo`, so the test
    // does not require that a picture is sent exactly as it was given.
    const QByteArray sentPhoto = runTask(alice.state->attachmentBytes(photoAtBob->id));
    // _cachedBytes returns an optional, so a copy that is absent shows as a mismatch here rather
    // than as a download.
    EXPECT_EQ(runTask(alice.state->_cachedBytes(*videoAtBob)), std::optional(video));
    EXPECT_EQ(runTask(alice.state->_cachedBytes(*documentAtBob)), std::optional(document));

    EXPECT_EQ(runTask(bob.state->attachmentBytes(photoAtBob->id, true)), sentPhoto);
    EXPECT_EQ(runTask(bob.state->documentBytes(*documentAtBob)), document);
    // Reading the document was enough to leave a copy in Bob's cache; the video below gets there
    // through _ensureMedia.
    EXPECT_TRUE(bob.state->hasLocalCopy(*documentAtBob));
    EXPECT_TRUE(runTask(bob.state->_ensureMedia(*videoAtBob), std::chrono::seconds(60)));
    EXPECT_EQ(runTask(bob.state->_cachedBytes(*videoAtBob)), std::optional(video));
    // Once the files are sent, the message no longer has any progress to show.
    EXPECT_FALSE(alice.state->sendProgress(alice.state->messages(id).last()));
}

// Mallory shares a conversation with Bob, and names in his sealed messages a
// file that Alice sent Bob elsewhere, with a key of his own: Bob keeps
// Alice's key and his copy of her file, also once Mallory deletes his messages.
TEST_F(Files, APeerNamingAnotherConversationsFileTakesNeitherItsKeyNorItsCopy) {
    Client &alice = signIn(QStringLiteral("alice"));
    Client &bob = signIn(QStringLiteral("bob"));
    Client &mallory = signIn(QStringLiteral("mallory"));
    const qint64 chat = conversation({&alice, &bob});
    const qint64 side = conversation({&mallory, &bob});
    const QByteArray document = randomBytes(20000, 3);
    QList<OutgoingFile> files{OutgoingFile::inMemory(QStringLiteral("notes.pdf"), document)};
    runTask(alice.state->sendFiles(chat, files));
    const auto atBob = received(bob, chat, QStringLiteral("file"));
    ASSERT_TRUE(atBob);
    EXPECT_EQ(runTask(bob.state->documentBytes(*atBob)), document);
    ASSERT_TRUE(bob.state->hasLocalCopy(*atBob));
    // Taken before Mallory sends anything; the later comparisons are made against this value.
    const std::optional<QByteArray> aliceKey = bob.state->fileKey(atBob->id);
    ASSERT_TRUE(aliceKey);

    // Same id, name and size as Alice's file; only the key differs, 32 bytes of "m" in Base64.
    AttachmentRef forged = *atBob;
    forged.key = QString::fromLatin1(QByteArray(32, 'm').toBase64());
    const Json content{{"text", "regarde"}, {"attachments", Json::array({forged.toJson()})}};
    // Named in the seal only, then in the clear list too (a service that checks nothing).
    const Json sealedOnly = sendSealed(mallory, side, content, Json::array());
    // This one lists the file in the clear as well, so the rule that drops unlisted records does
    // not cover it; the key comparison below has to hold for this message too.
    const Json listedToo = sendSealed(mallory, side, content, Json::array({Json{{"id", atBob->id}}}));
    // Gives the message only once Bob has opened it, so the wait below covers decryption and not
    // just arrival.
    const auto openedAtBob = [&](const Json &sent) -> std::optional<Message> {
        const auto found = bob.state->findMessage(side, sent["id"].get<qint64>());
        return found && found->e2eeState == E2EEState::open ? found : std::nullopt;
    };
    ASSERT_TRUE(waitUntil([&] { return openedAtBob(sealedOnly) && openedAtBob(listedToo); }));
    EXPECT_TRUE(openedAtBob(sealedOnly)->attachments.isEmpty()) << "a record the message does not list is dropped";
    EXPECT_EQ(bob.state->fileKey(atBob->id), aliceKey);

    for (const Json &sent : {sealedOnly, listedToo})
        runTask(mallory.state->api().delete_(QStringLiteral("/api/messages/%1").arg(sent["id"].get<qint64>())));
    // Both deletions must have reached Bob before the cache is examined; otherwise the copy would
    // still be there simply because nothing had happened yet.
    ASSERT_TRUE(waitUntil([&] {
        const auto first = bob.state->findMessage(side, sealedOnly["id"].get<qint64>());
        const auto second = bob.state->findMessage(side, listedToo["id"].get<qint64>());
        return first && first->isDeleted() && second && second->isDeleted();
    }));
    runEventsFor(std::chrono::milliseconds(200));  // the cache drops run unawaited
    // Deleting a message normally drops the copies of its files, as a later test shows. Here the
    // file belongs to Alice's message in another conversation, so it has to stay.
    EXPECT_TRUE(bob.state->hasLocalCopy(*atBob));
    EXPECT_EQ(bob.state->fileKey(atBob->id), aliceKey);
    EXPECT_EQ(runTask(bob.state->documentBytes(*atBob)), document);
}

TEST_F(Files, AnUploadAnsweredWithoutAnIdFailsTheSend) {
    Client &alice = signIn(QStringLiteral("alice"));
    Client &bob = signIn(QStringLiteral("bob"));
    const qint64 id = conversation({&alice, &bob});
    // Whichever way the upload goes, direct or through the service.
    const ServiceResponse noId = ServiceResponse::json(200, Json{{"ok", true}});
    // One fault for each route. An upload takes one of them, so the other fault may remain unused.
    service.failNext("POST", QStringLiteral("/api/attachments/{id}/complete"), noId);
    service.failNext("POST", QStringLiteral("/api/conversations/%1/attachments").arg(id), noId);
    QList<OutgoingFile> files{OutgoingFile::inMemory(QStringLiteral("notes.pdf"), randomBytes(5000, 4))};
    // Whether the failure also surfaces as an exception is left open; the test looks at what the
    // state and the service recorded.
    try {
        runTask(alice.state->sendFiles(id, files));
    } catch (const std::exception &) {
    }
    ASSERT_FALSE(alice.state->messages(id).isEmpty());
    EXPECT_EQ(alice.state->messages(id).last().sendState, SendState::failed);
    // Counts the POST requests alone, as reading the messages uses the same path with GET.
    std::size_t posts = 0;
    for (const ServiceRequest &request : service.requestsTo(QStringLiteral("/api/conversations/%1/messages").arg(id)))
        posts += request.method == "POST";
    EXPECT_EQ(posts, 0u) << "no message names a file 0";
}

TEST_F(Files, TheVideoPlaysByRangesThroughTheLoopbackMediaServer) {
    Client &alice = signIn(QStringLiteral("alice"));
    Client &bob = signIn(QStringLiteral("bob"));
    const qint64 id = conversation({&alice, &bob});
    const QByteArray video = randomBytes(20 * 1024 * 1024, 11);
    QList<OutgoingFile> files{OutgoingFile::fromXFile(writeFile(QStringLiteral("clip.webm"), video))};
    runTask(alice.state->sendFiles(id, files), std::chrono::seconds(60));
    const auto attachment = received(bob, id, QStringLiteral("video"));
    ASSERT_TRUE(attachment);

    // The player gets an ordinary HTTP address on the local machine, and the ranges asked from it
    // return decrypted bytes.
    const QString address = runTask(bob.state->openVideoSource(*attachment));
    EXPECT_TRUE(address.startsWith(QLatin1String("http://127.0.0.1:"))) << address.toStdString();
    EXPECT_TRUE(address.endsWith(QLatin1String(".webm")));
    // An offset in the middle of the file, 10498105, that is no multiple of a power of two, so the
    // range begins inside a chunk.
    const qint64 start = 10 * 1024 * 1024 + 12345;
    // Both ends of an HTTP range are inclusive: start to start + 99999 is 100000 bytes.
    EXPECT_EQ(fetch(address, QStringLiteral("bytes=%1-%2").arg(start).arg(start + 99999).toLatin1()),
              video.mid(start, 100000));
    // The background fill lands the whole file in the cache meanwhile.
    EXPECT_TRUE(waitUntil([&] { return bob.state->hasLocalCopy(*attachment); }));
    // By now the whole file is in the cache, so the same address must go on serving ranges from
    // there. 0-99 is 100 bytes.
    EXPECT_EQ(fetch(address, "bytes=0-99"), video.first(100));
}

TEST_F(Files, ADownloadIsHeldToWhatTheDeclaredSizeSealsTo) {
    Client &alice = signIn(QStringLiteral("alice"));
    Client &bob = signIn(QStringLiteral("bob"));
    const qint64 id = conversation({&alice, &bob});
    // The file is sealed by hand and placed directly in the service, which lets the test declare a
    // size that an ordinary send would not produce.
    const QByteArray key = secureRandomBytes(32);
    const QByteArray plain = randomBytes(200000, 3);
    const QByteArray header = FileCipher::newFileHeader();
    const qint64 chunks = FileCipher::chunkCount(plain.size());
    const QByteArray sealed =
        header + FileCipher::sealChunks(key, FileCipher::readPrefix(header), 0, chunks, plain);
    const qint64 genuine = service.attachments().addFile(id, alice.userId, QStringLiteral("document"), sealed).id;
    // 50 MiB of bytes that were not sealed with any key; what matters is how much of them is read
    // before the download gives up.
    const qint64 flood = service.attachments()
                             .addFile(id, alice.userId, QStringLiteral("document"), randomBytes(50 * 1024 * 1024, 5))
                             .id;

    struct Case {
        const char *what;
        qint64 attachmentId;
        qint64 declared;
    };
    // The genuine file holds 200000 plain bytes and is declared as 130000, then as 270000. A wrong
    // size has to fail in both directions.
    for (const Case &c : {Case{"1 KB declared, 50 MB streamed", flood, 1000},
                          Case{"longer than declared", genuine, plain.size() - 70000},
                          Case{"shorter than declared", genuine, plain.size() + 70000}}) {
        AttachmentRef attachment;
        attachment.id = c.attachmentId;
        attachment.size = c.declared;
        attachment.mime = QStringLiteral("application/pdf");
        attachment.key = QString::fromLatin1(key.toBase64());
        EXPECT_ANY_THROW(runTask(bob.state->_download(c.attachmentId, c.declared))) << c.what;
        qint64 received = 0;
        // Assigned and not added up: the last value reported is the one compared with the bound.
        const auto counted = [&received](qint64 bytes) { received = bytes; };
        EXPECT_ANY_THROW(runTask(bob.state->_ensureMedia(attachment, {}, counted))) << c.what;
        // For the flood the larger of 1000 and 200000 counts, so reading must stop by the sealed
        // length of 200000 bytes, far below the 50 MiB on offer.
        EXPECT_LE(received, FileCipher::sealedLength(std::max(c.declared, qint64(plain.size())))) << c.what;
        // A download that was refused must not leave a partial copy that later reads would take
        // for the file.
        EXPECT_FALSE(bob.state->hasLocalCopy(attachment)) << c.what;
    }
    // The counterpart: the same file and key with the right size open normally, so the failures
    // above come from the declared size and not from the way the file was sealed.
    AttachmentRef exact;
    exact.id = genuine;
    exact.size = plain.size();
    exact.key = QString::fromLatin1(key.toBase64());
    EXPECT_EQ(runTask(bob.state->documentBytes(exact)), plain);
}

TEST_F(Files, AnUnknownKeyFailsAndTheNextCallTriesAgain) {
    Client &alice = signIn(QStringLiteral("alice"));
    try {
        // No message names file 42, so there is no key to decrypt it with.
        runTask(alice.state->attachmentBytes(42));
        FAIL() << "no key, no bytes";
    } catch (const StateError &error) {
        EXPECT_STREQ(error.what(), "clé du fichier 42 inconnue");
    }
    // The first failure must not leave the load registered as running or done; the second call has
    // to reach the same error by itself.
    EXPECT_THROW(runTask(alice.state->attachmentBytes(42)), StateError);
}

TEST_F(Files, AVoiceMessageArrivesWithItsDurationAndWave) {
    Client &alice = signIn(QStringLiteral("alice"));
    Client &bob = signIn(QStringLiteral("bob"));
    const qint64 id = conversation({&alice, &bob});
    // Arbitrary bytes that hold no real sound, so the duration and the wave that Bob sees can only
    // be those passed to sendVoice.
    const QByteArray clip = randomBytes(40000, 9);
    const QList<int> wave{1, 5, 31, 0};
    runTask(alice.state->sendVoice(id, clip, QStringLiteral("audio/mp4"), QStringLiteral("vocal-1.m4a"), 2500,
                                   std::nullopt, wave));
    const auto voice = received(bob, id, QStringLiteral("voice"));
    ASSERT_TRUE(voice);
    EXPECT_EQ(voice->durationMs, 2500);
    EXPECT_EQ(voice->wave, wave);
    EXPECT_EQ(runTask(bob.state->audioBytes(*voice)), clip);
    EXPECT_TRUE(bob.state->hasLocalCopy(*voice));
}

TEST_F(Files, ABatchStopsAtAFileAboveItsLimit) {
    Client &alice = signIn(QStringLiteral("alice"));
    Client &bob = signIn(QStringLiteral("bob"));
    const qint64 id = conversation({&alice, &bob});
    alice.state->setMaxUpload(1);  // 1 MiB
    // The limit is passed by the middle file, 2 MiB against 1 MiB, so the test shows both what was
    // sent before it and what is not attempted after it.
    QList<OutgoingFile> files{OutgoingFile::inMemory(QStringLiteral("a.txt"), "petit"),
                              OutgoingFile::inMemory(QStringLiteral("b.zip"), randomBytes(2 * 1024 * 1024, 1)),
                              OutgoingFile::inMemory(QStringLiteral("c.txt"), "jamais")};
    try {
        runTask(alice.state->sendFiles(id, files, QStringLiteral("hello")));
        FAIL() << "the second file is too large";
    } catch (const ApiException &error) {
        EXPECT_EQ(error.status, 413);
        EXPECT_EQ(error.error, QStringLiteral("too_large"));
        // The error carries the name of the refused file, which tells the user which one of the
        // batch stopped it.
        EXPECT_EQ(error.message, QStringLiteral("b.zip"));
    }
    QStringList texts;
    for (const Message &m : alice.state->messages(id))
        texts << m.text;
    // One entry holding an empty text, not an empty list: a.txt was sent without "hello", while
    // b.zip and c.txt left no message behind.
    EXPECT_EQ(texts, QStringList{QString()}) << "the first went without the caption of a batch; no pending rest";
}

TEST_F(Files, TheCacheFillsNewestFirstUnderItsLimitAndALowerLimitEvicts) {
    Client &alice = signIn(QStringLiteral("alice"));
    Client &bob = signIn(QStringLiteral("bob"));
    const qint64 id = conversation({&alice, &bob});
    QList<OutgoingFile> files;
    for (int i = 0; i < 6; ++i)
        files.append(OutgoingFile::inMemory(QStringLiteral("d%1.pdf").arg(i), randomBytes(2 * 1024 * 1024, 20 + i)));
    runTask(alice.state->sendFiles(id, files), std::chrono::seconds(60));
    // The files must be opened at Bob's side before planning, because the plan is made from the
    // attachments his messages show.
    ASSERT_TRUE(waitUntil([&] {
        const QList<Message> list = bob.state->messages(id);
        return std::count_if(list.begin(), list.end(), [](const Message &m) {
                   return m.e2eeState == E2EEState::open && !m.attachments.isEmpty();
               }) == 6;
    }));
    runTask(bob.state->sync());  // lists the conversation made behind its back
    ASSERT_EQ(bob.state->sortedConversations().size(), 1);

    // Automatic download switched off for every kind: nothing is fetched.
    for (const QString &kind : QStringList{"photo", "audio", "video", "document"})
        runTask(bob.state->setAutoDownload(kind, AppState::AutoDownload::never));
    runTask(bob.state->_autoFill());
    // Six files still to fetch proves that the automatic fill took none. The plan itself ignores
    // the automatic download settings, so a fill started by hand can still get them.
    EXPECT_EQ(bob.state->cachePlan().attachments.size(), 6);

    // Three files of 2 MiB and their sealing overhead fit in 7 MiB; a fourth would need more than
    // 8 MiB.
    const qint64 limit = 7 * 1024 * 1024;
    runTask(bob.state->setCacheLimit(limit));
    const CachePlan<AttachmentRef> plan = bob.state->cachePlan();
    EXPECT_EQ(plan.attachments.size(), 3);
    EXPECT_EQ(plan.leftOut, 3);
    QList<std::optional<CacheFillProgress>> seen;
    // Declared after `seen`, so it is destroyed first and the connection ends before the list it
    // writes to.
    QObject scope;
    // Records the progress at each change, since it is gone again once fillCache() has returned.
    QObject::connect(bob.state.get(), &AppState::changed, &scope, [&] { seen.append(bob.state->cacheFill()); });
    const CacheFillResult result = runTask(bob.state->fillCache(), std::chrono::seconds(60));
    EXPECT_EQ(result.fetched, 3);
    EXPECT_EQ(result.failed, 0);
    EXPECT_FALSE(bob.state->cacheFill());
    ASSERT_FALSE(seen.isEmpty());
    // The total is known from the first notification on, and counts the 3 planned files, not the 6
    // of the conversation.
    EXPECT_EQ(seen.first()->filesTotal, 3);
    EXPECT_LE(bob.state->db()->usedBytes(), limit);
    for (const AttachmentRef &attachment : plan.attachments)
        EXPECT_TRUE(bob.state->hasLocalCopy(attachment));
    EXPECT_TRUE(bob.state->cachePlan().isEmpty()) << "no room is left for the rest";

    // Lowering the limit evicts at once, without waiting for the next file to be stored.
    runTask(bob.state->setCacheLimit(3 * 1024 * 1024));
    EXPECT_LE(bob.state->db()->usedBytes(), 3 * 1024 * 1024);
    const auto kept = std::count_if(plan.attachments.begin(), plan.attachments.end(),
                                    [&](const AttachmentRef &a) { return bob.state->hasLocalCopy(a); });
    // Under 3 MiB there is room for one 2 MiB file at most. An upper bound is used because the
    // test does not prescribe that one has to survive.
    EXPECT_LE(kept, 1);
}

TEST_F(Files, ANewPhotoIsFetchedByTheAutomaticFillAfterItsDelay) {
    Client &alice = signIn(QStringLiteral("alice"));
    Client &bob = signIn(QStringLiteral("bob"));
    const qint64 id = conversation({&alice, &bob});
    runTask(bob.state->sync());  // lists the conversation made behind its back
    // The message's fill replaces the one that the sync scheduled.
    clock.advance(std::chrono::seconds(2));
    QList<OutgoingFile> files{OutgoingFile::inMemory(QStringLiteral("photo.png"), pngPicture())};
    runTask(alice.state->sendFiles(id, files));
    const auto photo = received(bob, id, QStringLiteral("image"));
    ASSERT_TRUE(photo);

    // The fill is due 3 s after the message: at 2.9 s nothing may be there, and the further 100 ms
    // make it due. The events run in between give a fetch started too early the time to show.
    clock.advance(std::chrono::milliseconds(2900));
    runEventsFor(std::chrono::milliseconds(300));
    EXPECT_FALSE(bob.state->hasLocalCopy(*photo)) << "not before the delay";
    clock.advance(std::chrono::milliseconds(100));
    EXPECT_TRUE(waitUntil([&] { return bob.state->hasLocalCopy(*photo); }));
    // The cache names the entry "a" followed by the attachment's id.
    const QString entry = QStringLiteral("a%1").arg(photo->id);
    EXPECT_EQ(runTask(bob.state->db()->readImage(entry)), std::optional(runTask(alice.state->attachmentBytes(photo->id))));
}

TEST_F(Files, MediaOfADeletedMessageOrAClearedConversationIsForgotten) {
    Client &alice = signIn(QStringLiteral("alice"));
    Client &bob = signIn(QStringLiteral("bob"));
    const qint64 id = conversation({&alice, &bob});
    QList<OutgoingFile> files{OutgoingFile::inMemory(QStringLiteral("a.pdf"), randomBytes(100000, 41)),
                              OutgoingFile::inMemory(QStringLiteral("b.pdf"), randomBytes(100000, 42))};
    runTask(alice.state->sendFiles(id, files));
    QList<Message> withFiles;
    // The condition is evaluated repeatedly, so the list is emptied at each try; otherwise the
    // same messages would pile up past 2.
    ASSERT_TRUE(waitUntil([&] {
        withFiles.clear();
        for (const Message &m : bob.state->messages(id))
            if (m.e2eeState == E2EEState::open && !m.attachments.isEmpty())
                withFiles.append(m);
        return withFiles.size() == 2;
    }));
    // Copies of the records, which stay usable after the messages they come from are deleted or
    // cleared.
    const AttachmentRef deleted = withFiles[0].attachments.first();
    const AttachmentRef cleared = withFiles[1].attachments.first();
    for (const AttachmentRef &attachment : {deleted, cleared}) {
        runTask(bob.state->documentBytes(attachment));
        ASSERT_TRUE(bob.state->hasLocalCopy(attachment));
        // Alice's copy is awaited too; without it, the later check that it has gone would pass
        // although it had never been there.
        ASSERT_TRUE(waitUntil([&] { return alice.state->hasLocalCopy(attachment); })) << "the sent copy";
    }

    runTask(alice.state->deleteMessage(withFiles[0]));
    EXPECT_TRUE(waitUntil([&] { return !bob.state->hasLocalCopy(deleted); }));
    EXPECT_TRUE(waitUntil([&] { return !alice.state->hasLocalCopy(deleted); })) << "the sender's copy as well";
    // Only the file of the deleted message goes; the other one in the same conversation stays.
    EXPECT_TRUE(bob.state->hasLocalCopy(cleared));

    // Clearing acts on Bob's side, unlike the deletion above, which reached both.
    runTask(bob.state->clearConversation(id, false));
    EXPECT_TRUE(waitUntil([&] { return !bob.state->hasLocalCopy(cleared); }));
    EXPECT_TRUE(alice.state->hasLocalCopy(cleared)) << "the other side keeps its messages";
}

TEST_F(Files, TheAccountMaximumCapsTheCacheLimit) {
    Client &bob = signIn(QStringLiteral("bob"));
    LocalDb *db = bob.state->db();
    ASSERT_TRUE(db);
    // The conversion to qint64 comes before the shift: 10 << 30 does not fit in a 32-bit int.
    runTask(bob.state->setCacheLimit(qint64(10) << 30));
    EXPECT_EQ(db->limit(), qint64(10) << 30);

    // A quota of 2 GB on the account caps the chosen 10 GiB at 2 GiB.
    service.user(bob.userId)["storage"] = Json{{"used_bytes", 0}, {"quota_bytes", 2000000000}};
    int changes = 0;
    QObject scope;
    QObject::connect(bob.state.get(), &AppState::changed, &scope, [&] { ++changes; });
    runTask(bob.state->refreshMe());
    // 2 GiB is 2147483648 bytes, a little more than the quota of 2000000000, so the cap is not
    // simply the quota taken over.
    const qint64 accountMax = qint64(2) << 30;
    // refreshMe() can return before the new limit is in force, so the test waits for the second
    // change before it reads the limit.
    EXPECT_TRUE(waitUntil([&] { return changes >= 2; })) << "the new account, then the new limit";
    EXPECT_EQ(db->limit(), accountMax);
    EXPECT_EQ(bob.prefs->getInt(QStringLiteral("cache_account_max")), accountMax);
    // The cap and the choice are stored apart, and the limit in force is the smaller of the two.
    // The cap therefore does not overwrite what the user chose.
    EXPECT_EQ(bob.prefs->getInt(QStringLiteral("cache_limit_bytes")), qint64(10) << 30) << "the choice stays";

    // Choosing the account maximum itself is the default: no choice is stored.
    runTask(bob.state->setCacheLimit(accountMax));
    EXPECT_FALSE(bob.prefs->getInt(QStringLiteral("cache_limit_bytes")));
    EXPECT_EQ(db->limit(), accountMax);

    const std::optional<LocalUsage> usage = runTask(bob.state->localUsage());
    ASSERT_TRUE(usage);
    EXPECT_EQ(usage->limit, accountMax);
}

TEST_F(Files, SavingProposesASafeNameAndWritesTheExactBytes) {
    Client &alice = signIn(QStringLiteral("alice"));
    Client &bob = signIn(QStringLiteral("bob"));
    const qint64 id = conversation({&alice, &bob});
    const QByteArray document = randomBytes(300000, 31);
    const QByteArray video = randomBytes(18 * 1024 * 1024, 32);
    // The name carries a path and a leading dot; the name proposed to Bob must have lost both and
    // kept the extension.
    QList<OutgoingFile> files{OutgoingFile::inMemory(QStringLiteral("../../.bashrc.pdf"), document),
                              OutgoingFile::fromXFile(writeFile(QStringLiteral("long.mp4"), video))};
    runTask(alice.state->sendFiles(id, files), std::chrono::seconds(60));
    const auto documentAtBob = received(bob, id, QStringLiteral("file"));
    const auto videoAtBob = received(bob, id, QStringLiteral("video"));
    ASSERT_TRUE(documentAtBob && videoAtBob);
    FakeFileDialogs dialogs;

    // Cancelled: nothing written, no save shown as running.
    EXPECT_FALSE(runTask(bob.state->saveAttachment(*videoAtBob)));
    EXPECT_FALSE(bob.state->saving(*videoAtBob));

    dialogs.saveTo = root.filePath(QStringLiteral("saved.pdf"));
    EXPECT_TRUE(runTask(bob.state->saveAttachment(*documentAtBob)));
    EXPECT_EQ(dialogs.suggested.last(), QStringLiteral("bashrc.pdf"));
    QFile savedDocument(*dialogs.saveTo);
    ASSERT_TRUE(savedDocument.open(QIODevice::ReadOnly));
    EXPECT_EQ(savedDocument.readAll(), document);

    // Above 16 MiB and not in memory: streamed through decryption with progress.
    dialogs.saveTo = root.filePath(QStringLiteral("saved.mp4"));
    QList<double> fractions;
    QObject scope;
    // Looks at the progress on each change during the save, as none is reported before or after
    // it.
    QObject::connect(bob.state.get(), &AppState::changed, &scope, [&] {
        if (const auto fraction = bob.state->saving(*videoAtBob))
            fractions.append(*fraction);
    });
    EXPECT_TRUE(runTask(bob.state->saveAttachment(*videoAtBob), std::chrono::seconds(60)));
    EXPECT_FALSE(bob.state->saving(*videoAtBob));
    EXPECT_FALSE(fractions.isEmpty());
    QFile savedVideo(*dialogs.saveTo);
    ASSERT_TRUE(savedVideo.open(QIODevice::ReadOnly));
    // The file is read back from disk, so this covers the decryption as well as the completeness
    // of what was written.
    EXPECT_EQ(savedVideo.readAll(), video);
}

TEST_F(Files, PostersAndStoredFilesAreFoundOrToldMissing) {
    Client &alice = signIn(QStringLiteral("alice"));
    const qint64 id = conversation({&alice});
    AttachmentRef video;
    video.id = 77;
    video.mime = QStringLiteral("video/mp4");
    // Having no poster gives an empty result, not an error, so callers can ask before one has been
    // made.
    EXPECT_FALSE(runTask(alice.state->videoPoster(video)));
    alice.state->keepVideoPoster(video, "jpeg");
    EXPECT_EQ(runTask(alice.state->videoPoster(video)), std::optional<QByteArray>("jpeg"));

    StoredFile stored;
    stored.id = 5;
    stored.conversationId = id;
    // Without a message id there is no message to look in, and the answer is empty.
    EXPECT_FALSE(runTask(alice.state->attachmentOf(stored))) << "no message id";
    stored.messageId = 4242;
    LoopbackService::Fault missing;
    missing.method = "GET";
    missing.path = QStringLiteral("/api/conversations/{id}/messages");
    missing.response = ServiceResponse::error(404, QStringLiteral("not_found"));
    service.injectFault(missing);
    // The 404 is turned into an empty result as well; the caller gets no exception to handle.
    EXPECT_FALSE(runTask(alice.state->attachmentOf(stored))) << "the service does not know it";
}

TEST(SaveNames, HostileNamesBecomeSafeBaseNames) {
    struct Case {
        QString given;
        QString proposed;
    };
    const QString longStem(300, QLatin1Char('x'));
    // Both kinds of slash separate directories, and leading dots and spaces are dropped, as are
    // control characters and the direction override U+202E. When nothing remains, as for "dir/"
    // and "..", the name becomes "fichier". The long name is cut in its stem: 196 + 4 characters
    // for ".pdf" make 200.
    for (const Case &c : {Case{"../../etc/passwd", "passwd"},
                          Case{"C:\\Windows\\system32\\evil.dll", "evil.dll"},
                          Case{"...hidden", "hidden"},
                          Case{" . .profile", "profile"},
                          Case{QString::fromUtf8("na\nme\t\x01.txt"), "name.txt"},
                          Case{QString::fromUtf8("facture\u202Efdp.exe"), "facturefdp.exe"},
                          Case{"dir/", "fichier"},
                          Case{"..", "fichier"},
                          Case{longStem + ".pdf", QString(196, QLatin1Char('x')) + ".pdf"}}) {
        EXPECT_EQ(safeSaveName(c.given), c.proposed) << c.given.toStdString();
    }
    // The limit counts UTF-8 bytes, not characters: 150 times "é" takes 300 bytes, so these 154
    // characters are too long and the stem has to be shortened while the extension stays.
    const QString wide = safeSaveName(QString(150, QChar(0x00e9)) + QStringLiteral(".txt"));
    EXPECT_LE(wide.toUtf8().size(), 200);
    EXPECT_TRUE(wide.endsWith(QLatin1String(".txt")));
}

TEST(FileNames, MimeTableAndUploadLimit) {
    // The extension is matched whatever its case.
    EXPECT_EQ(AppState::mimeFor(QStringLiteral("IMG.HEIC")), QStringLiteral("image/heic"));
    // Only the part after the last dot counts, so "tar" plays no role here.
    EXPECT_EQ(AppState::mimeFor(QStringLiteral("a.tar.OPUS")), QStringLiteral("audio/ogg"));
    EXPECT_EQ(AppState::mimeFor(QStringLiteral("README")), QStringLiteral("application/octet-stream"));
    // Sealing has a fixed cost even without content: 0 plain bytes become 29.
    EXPECT_EQ(FileCipher::sealedLength(0), 29);
}

}  // namespace
