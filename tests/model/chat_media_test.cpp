/*
 * Exercises the media listing of a conversation and the small rules for voice recordings as plain
 * functions, without a window or a player. The helpers build attachments and messages at times
 * relative to one fixed instant, and turn listings into short "message/attachment" strings, so
 * that content and order are compared together. ChatMedia takes the messages and the current time,
 * then hands out its lists. The other tests are tables of inputs and expected results, chosen
 * mostly at the limits where an answer changes.
 */
#include "state/chat_media.h"
#include "state/voice_rules.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The listing receives this instant as its current time, so expiry never depends on the clock of
// the machine running the test.
const QDateTime listingTime = QDateTime(QDate(2026, 12, 18), QTime(12, 0), Qt::UTC);

AttachmentRef file(qint64 id, QString mime, QString name = u"file"_s, qint64 size = 1000) {
    AttachmentRef attachment;
    attachment.id = id;
    attachment.mime = std::move(mime);
    attachment.name = std::move(name);
    attachment.size = size;
    return attachment;
}

// The default kind makes an ordinary text message; other kinds are passed last. A larger
// minutesAgo means an older message: 50 gives 11:10 UTC.
Message message(qint64 id, int minutesAgo, QList<AttachmentRef> attachments, QString text = {}, QString kind = u"text"_s) {
    Message built;
    built.id = id;
    built.conversationId = 7;
    built.kind = std::move(kind);
    built.text = std::move(text);
    built.attachments = std::move(attachments);
    built.createdAt = listingTime.addSecs(-60 * minutesAgo);
    return built;
}

// "message id/attachment id" of each item, in order.
template <typename Items>
QStringList idsOf(const Items &items) {
    // Being a template, this takes any list whose elements unpack into a message and an
    // attachment, so the separate lists and visual() share it.
    QStringList ids;
    for (const auto &[message, attachment] : items)
        ids.append(u"%1/%2"_s.arg(message.id).arg(attachment.id));
    return ids;
}

QStringList linksOf(const QList<LinkItem> &items) {
    QStringList links;
    for (const auto &[message, link] : items)
        links.append(u"%1 %2"_s.arg(message.id).arg(link));
    return links;
}

} // namespace

TEST(ChatMediaTest, SortsAttachmentsIntoKindsNewestMessageFirst) {
    // Messages 5 and 6 are the newest with a usable id, so either would head the photos if it were
    // let through.
    Message deleted = message(5, 1, {file(50, u"image/png"_s)});
    deleted.setDeletedAt(listingTime);
    Message expired = message(6, 1, {file(60, u"image/png"_s)}, u"https://gone.example"_s);
    // An expiry equal to the listing time already counts as expired. This message also carries a
    // link, which must stay out of the links too.
    expired.setExpiresAt(listingTime);
    // The input is deliberately out of time order: message 8 comes last but is 45 minutes old, so
    // it belongs between messages 2 and 1. Ids 0 and -3 check that messages without a positive id
    // are not listed.
    const ChatMedia media({
        message(1, 50, {file(10, u"image/jpeg"_s), file(11, u"image/gif"_s), file(12, u"application/pdf"_s)}),
        message(2, 40, {file(20, u"video/mp4"_s), file(21, u"image/heic"_s), file(22, u"image/bmp"_s)}),
        message(3, 30, {file(30, u"audio/ogg"_s)}, {}, u"voice"_s),
        message(4, 20, {file(40, u"audio/mpeg"_s), file(41, u"image/webp"_s)}),
        deleted,
        expired,
        message(0, 1, {file(70, u"image/png"_s)}),
        message(-3, 1, {file(80, u"image/png"_s)}),
        message(9, 10, {}, u"see www.example.org and https://a.example/x"_s),
        message(8, 45, {}, u"{\"link\": \"https://system.example\"}"_s, u"system"_s),
    }, listingTime);
    // Messages go newest first, while attachments of one message keep their own order: 41 comes
    // from the message 20 minutes old, then 10 and 11 from the one 50 minutes old. HEIC and BMP
    // pictures go to the documents instead.
    EXPECT_EQ(idsOf(media.photos), (QStringList{u"4/41"_s, u"1/10"_s, u"1/11"_s}));
    EXPECT_EQ(idsOf(media.videos), (QStringList{u"2/20"_s}));
    // The voice recording is listed nowhere; an audio file sent as a file is a document.
    EXPECT_EQ(idsOf(media.docs), (QStringList{u"4/40"_s, u"2/21"_s, u"2/22"_s, u"1/12"_s}));
    // A system message's JSON text is searched as well, and the link taken from it stops before
    // the closing quote. Two links of one message stay in reading order.
    EXPECT_EQ(linksOf(media.links), (QStringList{u"9 www.example.org"_s, u"9 https://a.example/x"_s,
                                                 u"8 https://system.example"_s}));
    // visual() puts photos, videos and documents back into one sequence, by message and then by
    // attachment, so 4/40 precedes 4/41 although they are in different lists.
    EXPECT_EQ(idsOf(media.visual()),
              (QStringList{u"4/40"_s, u"4/41"_s, u"2/20"_s, u"2/21"_s, u"2/22"_s, u"1/10"_s, u"1/11"_s, u"1/12"_s}));
    EXPECT_FALSE(media.isEmpty());
    EXPECT_TRUE(ChatMedia({}, listingTime).isEmpty());
}

TEST(ChatMediaTest, MonthSectionsStartWheneverTheLabelChanges) {
    const struct {
        QList<int> months;  // of each item, in order
        QList<int> sizes;   // of the sections
    } cases[] = {
        {{}, {}},
        {{0}, {1}},
        {{0, 0, 1, 1, 1, 3}, {2, 3, 1}},
        // A label seen before starts a new section when something else came between.
        {{0, 2, 0}, {1, 1, 1}},
    };
    for (const auto &[months, sizes] : cases) {
        // The label is the number itself, so a section ends where two neighbours differ: 0, 0, 1,
        // 1, 1, 3 gives sizes 2, 3 and 1. No items give no section, not an empty one.
        const auto sections = byMonth(months, [](int month) { return QString::number(month); });
        QList<int> got;
        for (const QList<int> &section : sections)
            got.append(int(section.size()));
        EXPECT_EQ(got, sizes) << months.size();
    }
}

TEST(ChatMediaTest, MonthsBeforeCountsCalendarMonths) {
    // These dates carry no UTC mark, so they are local times and the month limits are those of the
    // local calendar.
    const QDateTime december = QDateTime(QDate(2026, 12, 1), QTime(0, 30));
    const struct {
        QDateTime date;
        int months;
    } cases[] = {
        {QDateTime(QDate(2026, 12, 31), QTime(23, 0)), 0},
        {QDateTime(QDate(2027, 1, 2), QTime(10, 0)), -1},
        {QDateTime(QDate(2026, 11, 30), QTime(23, 59)), 1},
        {QDateTime(QDate(2026, 1, 1), QTime(0, 0)), 11},
        {QDateTime(QDate(2025, 12, 20), QTime(0, 0)), 12},
    };
    // Elapsed time plays no part: 30 November 23:59 is 31 minutes before the reference and still
    // one month back, while 31 December 23:00 is zero. The year counts as twelve, so January 2026
    // gives 11 and December 2025 gives 12; a later month is negative.
    for (const auto &[date, months] : cases)
        EXPECT_EQ(monthsBefore(date, december), months) << date.toString(Qt::ISODate).toStdString();
}

TEST(ChatMediaTest, GridColumnsClipTextAndExtensions) {
    // The expected counts fit one column for each full 160 units of width, with at least three:
    // 950 / 160 is 5.9, so 5, while 320 would give 2 and is raised to 3.
    for (const auto &[width, columns] : {std::pair{950, 5}, {599, 3}, {600, 3}, {640, 4}, {320, 3}, {1600, 10}})
        EXPECT_EQ(mediaGridColumns(width), columns) << width;
    // Part seconds are dropped, not rounded: 425999 ms is 425 whole seconds, or 7:05. Minutes are
    // padded to two digits only once there are hours. The explicit qint64 in the first pair sets
    // the type for the whole list.
    for (const auto &[ms, text] : {std::pair{qint64(3723000), "1:02:03"}, {65000, "1:05"}, {0, "0:00"}, {425999, "7:05"}})
        EXPECT_EQ(formatClip(ms), QString::fromLatin1(text)) << ms;
    // The part after the last dot counts, in capitals. A name without a dot, with nothing after
    // it, or with an extension as long as "backup" gets an empty label.
    for (const auto &[name, label] : {std::pair{"archive.tar.gz", "GZ"}, {"README", ""}, {"data.backup", ""},
                                      {"Report.PDF", "PDF"}, {"trailing.", ""}, {"notes.txt", "TXT"}})
        EXPECT_EQ(fileExtensionLabel(QString::fromLatin1(name)), QString::fromLatin1(label)) << name;
}

TEST(ChatMediaTest, WhatIsShownAsAPictureAndAsAPdf) {
    for (const char *mime : {"image/png", "image/jpeg", "image/gif", "image/webp"})
        EXPECT_TRUE(isInlineImage(QString::fromLatin1(mime))) << mime;
    // The comparison is case-sensitive, so "image/PNG" is refused although "image/png" is
    // accepted.
    for (const char *mime : {"image/bmp", "image/svg+xml", "image/heic", "image/PNG", "video/mp4"})
        EXPECT_FALSE(isInlineImage(QString::fromLatin1(mime))) << mime;

    // Both size limits are inclusive: 104857600 bytes (100 × 1024 × 1024) for being treated as a
    // PDF and 8388608 (8 × 1024 × 1024) for a preview. Either the media type or a final .pdf in
    // any case is enough. An empty file remains a PDF but has no preview.
    const struct {
        AttachmentRef attachment;
        bool pdf;
        bool preview;
    } cases[] = {
        {file(1, u"application/pdf"_s, u"a"_s, 104857600), true, false},
        {file(1, u"application/pdf"_s, u"a.pdf"_s, 104857601), false, false},
        {file(1, u"application/octet-stream"_s, u"Report.Pdf"_s, 2000000), true, true},
        {file(1, u"application/pdf"_s, u"noextension"_s, 8388608), true, true},
        {file(1, u"application/pdf"_s, u"big.pdf"_s, 8388609), true, false},
        {file(1, u"application/pdf"_s, u"empty.pdf"_s, 0), true, false},
        {file(1, u"text/plain"_s, u"notes.pdf.txt"_s, 10), false, false},
    };
    for (const auto &[attachment, pdf, preview] : cases) {
        EXPECT_EQ(isPdf(attachment), pdf) << attachment.name.toStdString() << " " << attachment.size;
        EXPECT_EQ(hasPdfPreviewSize(attachment), preview) << attachment.name.toStdString() << " " << attachment.size;
    }
}

TEST(VoiceRulesTest, TotalProgressAndSeeking) {
    // A positive first argument wins over the optional second, which serves when the first is 0.
    // The third raises the total when it is larger, as 3500 does over 3000.
    EXPECT_EQ(voice::totalMs(0, std::nullopt, 0), 0);
    EXPECT_EQ(voice::totalMs(0, 4200, 0), 4200);
    EXPECT_EQ(voice::totalMs(3000, 4200, 0), 3000);
    EXPECT_EQ(voice::totalMs(3000, std::nullopt, 3500), 3500);

    // The fraction is held between 0 and 1, and a total of 0 gives 0 instead of a division by
    // zero.
    EXPECT_DOUBLE_EQ(voice::progress(500, 2000), 0.25);
    EXPECT_DOUBLE_EQ(voice::progress(-5, 2000), 0);
    EXPECT_DOUBLE_EQ(voice::progress(5000, 2000), 1);
    EXPECT_DOUBLE_EQ(voice::progress(500, 0), 0);

    // The position is scaled and cut to whole milliseconds: 50 / 200 × 10001 is 2500.25, so 2500.
    // Positions outside the width are held to its ends.
    EXPECT_EQ(voice::seekAt(50, 200, 10001), 2500);
    EXPECT_EQ(voice::seekAt(-10, 200, 8000), 0);
    EXPECT_EQ(voice::seekAt(260, 200, 8000), 8000);
    // With no length or no width there is nowhere to seek, which an empty result tells apart from
    // seeking to 0.
    EXPECT_EQ(voice::seekAt(50, 200, 0), std::nullopt);
    EXPECT_EQ(voice::seekAt(50, 0, 8000), std::nullopt);
}

TEST(VoiceRulesTest, SpeedLabelTimeAndExtension) {
    // The rates go round 1, 1.5, 2 and back to 1; a rate outside that round, such as 0.75, also
    // leads to 1.
    EXPECT_EQ(voice::nextRate(1), 1.5);
    EXPECT_EQ(voice::nextRate(1.5), 2);
    EXPECT_EQ(voice::nextRate(2), 1);
    EXPECT_EQ(voice::nextRate(0.75), 1);
    // Whole rates lose their decimals, and the decimal sign follows the language. The labels hold
    // ×, hence fromUtf8 for them.
    for (const auto &[rate, language, label] : {std::tuple{1.0, "en", "1×"}, {1.5, "en", "1.5×"}, {1.5, "fr", "1,5×"},
                                               {1.5, "de", "1,5×"}, {2.0, "it", "2×"}})
        EXPECT_EQ(voice::rateLabel(rate, QString::fromLatin1(language)), QString::fromUtf8(label)) << language;
    // Unlike formatClip, hours are never split off here: 3723000 ms reads 62:03, not 1:02:03.
    for (const auto &[ms, text] : {std::pair{qint64(0), "0:00"}, {7999, "0:07"}, {750000, "12:30"}, {3723000, "62:03"}})
        EXPECT_EQ(voice::timeText(ms), QString::fromLatin1(text)) << ms;
    for (const auto &[mime, extension] : {std::pair{"audio/webm", "webm"}, {"audio/ogg", "ogg"}, {"audio/mpeg", "mp3"},
                                          {"audio/aac", "m4a"}, {"audio/mp4", "m4a"}})
        EXPECT_EQ(voice::fileExtension(QString::fromLatin1(mime)), QString::fromLatin1(extension)) << mime;
}
