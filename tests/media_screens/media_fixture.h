/*
 * Sets up a chat in which Alice sends Bob one photo, one PDF and one voice message, for the media
 * screen tests to open. The files are made in memory or read from the app's assets, sent through
 * Alice's client, and returned as the copies that Bob's client received. Tests pass those copies
 * to activate() to press an item in Bob's list, then use frame() to see whether a viewer is open.
 */
#pragma once

#include "build_paths.h"
#include "chat_screen_window.h"
#include "generated_pdf.h"

#include "gst_audio_player.h"
#include "screens/media/media_frame.h"
#include "screens/media/voice_track.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>

// Two people with a photo, a PDF and a voice message that Alice sent to Bob.
class MediaClients : public ChatScreenClients {
protected:
    void SetUp() override {
        ChatScreenClients::SetUp();
        // The maker is kept in VoiceTrack's static state and refers to this fixture, so TearDown
        // has to clear it before the fixture goes.
        VoiceTrack::setPlayers([this] { return players.create(appAssetsFolder()); });
    }
    void TearDown() override { VoiceTrack::setPlayers({}); }

    static QByteArray png(QSize size, QColor color) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(color);
        QPainter painter(&image);
        // Fills the top left quarter: a 640 by 480 picture gets a white area of 320 by 240.
        painter.fillRect(QRect(QPoint(), size / 2), Qt::white);
        painter.end();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

    static QByteArray recording() {
        QFile file(appAssetsFolder() + QStringLiteral("/assets/sounds/ringback.wav"));
        // Gives an empty array when the file cannot be opened, which sendMedia reports as a
        // failure.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Alice's photo with a caption, her PDF and her voice message, as Bob holds them.
    struct Sent {
        Message photo;
        Message pdf;
        Message voice;
    };
    Sent sendMedia(ChatClient &alice, ChatClient &bob, qint64 id) {
        QList<OutgoingFile> photo{OutgoingFile::inMemory(QStringLiteral("harbour.png"), png({640, 480}, QColor(0x1e, 0x88, 0xe5)))};
        runTask(alice.state->sendFiles(id, photo, QStringLiteral("The harbour at dawn")), std::chrono::seconds(60));
        QList<OutgoingFile> document{OutgoingFile::inMemory(QStringLiteral("programme.pdf"), generatedPdf(3))};
        runTask(alice.state->sendFiles(id, document), std::chrono::seconds(60));
        const QByteArray voice = recording();
        EXPECT_FALSE(voice.isEmpty());
        runTask(alice.state->sendVoice(id, voice, QStringLiteral("audio/wav"), QStringLiteral("voice.wav"), 2000,
                                       std::nullopt, QList<int>{2, 8, 16, 31, 20, 10, 4, 1}),
                std::chrono::seconds(60));
        Sent sent;
        // A timeout is reported without stopping, so the caller then gets a partly filled result.
        EXPECT_TRUE(waitUntil([&] {
            for (const Message &message : bob.state->messages(id)) {
                // Plain text messages have no attachment, and first() needs a list that is not
                // empty.
                if (message.attachments.isEmpty())
                    continue;
                const QString mime = message.attachments.first().mime;
                if (mime == QLatin1String("image/png"))
                    sent.photo = message;
                else if (mime == QLatin1String("application/pdf"))
                    sent.pdf = message;
                else if (message.kind == QLatin1String("voice"))
                    sent.voice = message;
            }
            return sent.photo.id > 0 && sent.pdf.id > 0 && sent.voice.id > 0;
        }));
        return sent;
    }

    // Acts once on the first item of a message's row that asks for `action`, as Enter on it does, once the row
    // shows it.
    static bool activate(ChatClient &client, const Message &message, const QString &action) {
        std::optional<MessageListView::ShownRow> row;
        qsizetype index = -1;
        // Row and index are read afresh on each poll, because the row may be rebuilt while its
        // file loads. An index from an earlier look could point at another item.
        const bool shown = waitUntil([&] {
            row = shownRow(client, message.id);
            index = -1;
            for (qsizetype i = 0; row && i < row->items.size() && index < 0; ++i)
                if (row->items[i].hit.action == action)
                    index = i;
            return index >= 0;
        });
        if (!shown)
            return false;
        // Uses the row from the poll that succeeded, so key and index belong together.
        shownChat(client)->messageList()->activateItem(row->key, int(index));
        return true;
    }

    static MessageMediaFrame *frame(const ChatClient &client) {
        // Null while no viewer is open; the tests wait on this for both opening and closing.
        return client.find<MessageMediaFrame>(QStringLiteral("media-frame"));
    }

    GstAudioPlayers players;
};
