/*
 * Checks the two rules applied to file names: the media type is looked up from the extension, and
 * a proposed name is reduced to one that stays a single, visible entry in its folder.
 */
#include "state/file_names.h"

#include <gtest/gtest.h>

namespace {

TEST(FileNames, MediaTypeFollowsTheLastExtensionInLowerCase) {
    const struct {
        const char *name;
        const char *type;
    } cases[] = {
        {"photo.JPG", "image/jpeg"},   {"a.b.png", "image/png"},   {"clip.HEIC", "image/heic"},
        {"song.opus", "audio/ogg"},    {"noextension", "application/octet-stream"},
        {"archive.tar.gz", "application/octet-stream"}, {"trailing.", "application/octet-stream"},
    };
    // Unknown, empty and absent extensions share the general binary type; "archive.tar.gz" is
    // judged by "gz" alone.
    for (const auto &c : cases)
        EXPECT_EQ(mimeFor(QString::fromLatin1(c.name)), QString::fromLatin1(c.type)) << c.name;
}

TEST(FileNames, ProposedNamesCannotLeaveTheFolderOrHideThemselves) {
    // Separators and control characters become underscores before leading dots are removed:
    // "../../etc/passwd" turns into ".._.._etc_passwd", then "_.._etc_passwd". A name with nothing
    // left becomes "file".
    const struct {
        QString name;
        const char *safe;
    } cases[] = {
        {QStringLiteral("Velmora - alice - 2026-03-05.json"), "Velmora - alice - 2026-03-05.json"},
        {QStringLiteral("../../etc/passwd"), "_.._etc_passwd"},
        {QStringLiteral("a\\b:c*d?e\"f<g>h|i"), "a_b_c_d_e_f_g_h_i"},
        {QStringLiteral("line\nbreak\t.json"), "line_break_.json"},
        {QStringLiteral(".hidden"), "hidden"},
        {QStringLiteral("name. . "), "name"},
        {QStringLiteral(".."), "file"},
        {QString(), "file"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(safeFileName(c.name), QString::fromLatin1(c.safe)) << c.name.toStdString();
    // Long names are cut to 200 characters.
    EXPECT_EQ(safeFileName(QString(300, QLatin1Char('x'))).size(), 200);
}

}  // namespace
