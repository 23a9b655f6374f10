/*
 * Writes and reads the JSON of the verification marks and merges two sets of them. The merge uses
 * each mark's time, so devices that exchange marks settle on the same state.
 */
#include "crypto/verified_marks.h"

#include "api/json_read.h"

#include <charconv>

namespace {

constexpr qsizetype blobBlock = 1024;

qint64 userIdOf(const std::string &text) {
    qint64 id = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    // The whole text must be a number: "12a" stops at the letter and is refused.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        throw FormatException(QStringLiteral("verified"), QStringLiteral("contacts"),
                              QStringLiteral("has a key that is not an id"));
    return id;
}

} // namespace

QByteArray verifiedBlobPlaintext(const Json &contacts) {
    QByteArray plaintext = dumpJson(Json{{"v", 1}, {"contacts", contacts}});
    // 1500 bytes leave a rest of 476, so 548 spaces fill the blob to 2048. JSON ignores trailing
    // spaces, and the size tells only the number of blocks.
    if (const auto rest = plaintext.size() % blobBlock)
        plaintext.append(blobBlock - rest, ' ');
    return plaintext;
}

VerifiedMarks readVerifiedBlob(const QByteArray &plaintext) {
    const Json document = parseJson(plaintext);
    const JsonFields fields(document, "verified");
    VerifiedMarks marks;
    for (const auto &[user, mark] : fields.object("contacts").items())
        marks[userIdOf(user)] = VerifiedMark::fromJson(mark);
    return marks;
}

bool mergeVerifiedMarks(VerifiedMarks &local, const VerifiedMarks &remote) {
    for (const auto &[userId, theirs] : remote) {
        const auto mine = local.find(userId);
        // The later mark wins. At equal times "off" beats "on", whichever side holds it, so the
        // order of merging does not matter.
        const bool takeTheirs = mine == local.end() || theirs.t > mine->second.t ||
                                (theirs.t == mine->second.t && mine->second.on && !theirs.on);
        if (takeTheirs)
            local[userId] = theirs;
    }
    // Local now holds every remote id, so walking it alone finds each difference. True means
    // remote lacks something and needs the merged marks.
    for (const auto &[userId, mine] : local) {
        const auto theirs = remote.find(userId);
        if (theirs == remote.end() || theirs->second != mine)
            return true;
    }
    return false;
}
