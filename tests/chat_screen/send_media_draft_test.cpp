/*
 * Checks the draft that holds files to send together with their captions, the shown file and one
 * HD flag. Captions are set by index, and answer() gives one entry per file in the same order. A
 * removal therefore has to shift captions along with their files and leave the current index on a
 * file that is still there.
 */
#include "screens/chat/send_media_draft.h"

#include <gtest/gtest.h>

namespace {

QList<OutgoingFile> filesNamed(const QStringList &names) {
    QList<OutgoingFile> files;
    for (const QString &name : names)
        files.append(OutgoingFile::inMemory(name, name.toUtf8()));
    return files;
}

QStringList namesOf(const SendMediaDraft &draft) {
    QStringList names;
    for (int i = 0; i < draft.count(); ++i)
        names.append(draft.file(i).name());
    return names;
}

// Three files give a first, a middle and a last position, where a removal leaves the current index
// at 0, 1 and 1.
const QStringList three{QStringLiteral("a.png"), QStringLiteral("b.pdf"), QStringLiteral("c.mp4")};

} // namespace

TEST(SendMediaDraft, RemovingTheShownFileKeepsTheOthersWithTheirCaptions) {
    struct Case {
        const char *name;
        int shown;
        QStringList left;
        int shownAfter;
        QStringList captionsAfter;
    };
    const QList<Case> cases{
        {"the first", 0, {QStringLiteral("b.pdf"), QStringLiteral("c.mp4")}, 0, {QStringLiteral("two"), QStringLiteral("three")}},
        {"the middle: the third takes its place", 1, {QStringLiteral("a.png"), QStringLiteral("c.mp4")}, 1,
         {QStringLiteral("one"), QStringLiteral("three")}},
        {"the last: the one before shows", 2, {QStringLiteral("a.png"), QStringLiteral("b.pdf")}, 1,
         {QStringLiteral("one"), QStringLiteral("two")}},
    };
    for (const Case &c : cases) {
        SendMediaDraft draft(filesNamed(three), false);
        draft.setCaption(0, QStringLiteral("one"));
        draft.setCaption(1, QStringLiteral("two"));
        draft.setCaption(2, QStringLiteral("three"));
        draft.setCurrent(c.shown);
        // With index 1 removed, current stays 1 and now means c.mp4. With index 2 removed, 2 would
        // be past the end, so current steps back to 1, b.pdf.
        EXPECT_TRUE(draft.remove(draft.current())) << c.name;
        EXPECT_EQ(namesOf(draft), c.left) << c.name;
        EXPECT_EQ(draft.current(), c.shownAfter) << c.name;
        EXPECT_EQ((QStringList{draft.caption(0), draft.caption(1)}), c.captionsAfter) << c.name;
    }
}

TEST(SendMediaDraft, TheOnlyFileIsNeverRemovedTheCallerClosesInstead) {
    SendMediaDraft draft(filesNamed({QStringLiteral("only.txt")}), false);
    EXPECT_FALSE(draft.remove(0));
    EXPECT_EQ(namesOf(draft), QStringList{QStringLiteral("only.txt")});
}

TEST(SendMediaDraft, TheAnswerTrimsEachCaptionAndCarriesTheHdFlagOnEveryFile) {
    SendMediaDraft draft(filesNamed(three), true);
    // Caption 0 is only spaces and caption 2 is never set. QString compares null and empty as
    // equal, so the checks below accept either form.
    draft.setCaption(0, QStringLiteral("   "));
    draft.setCaption(1, QStringLiteral("\n  Minutes of the meeting \t"));
    const QList<SendMediaEntry> answer = draft.answer();
    ASSERT_EQ(answer.size(), 3);
    EXPECT_EQ(answer[0].caption, QString());
    EXPECT_EQ(answer[1].caption, QStringLiteral("Minutes of the meeting"));
    EXPECT_EQ(answer[2].caption, QString());
    for (const SendMediaEntry &entry : answer)
        EXPECT_TRUE(entry.hd) << entry.file.name().toStdString();
    EXPECT_EQ(answer[2].file.name(), QStringLiteral("c.mp4"));
}
