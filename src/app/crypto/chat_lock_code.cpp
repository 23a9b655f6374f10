/*
 * Judges numeric codes and turns them into salted PBKDF2 verifiers that can be checked later. Both
 * verifier and check go through derive, so the same code, salt and round count give the same hash.
 * The verifier text carries its salt and count, and check needs nothing else besides the code.
 */
#include "crypto/chat_lock_code.h"

#include "crypto/base64_text.h"
#include "crypto/digest.h"
#include "crypto/same_tag.h"
#include "crypto/secure_random.h"

#include <QStringList>

#include <algorithm>
#include <stdexcept>

namespace {

constexpr QLatin1StringView scheme("pbkdf2-sha256");
constexpr qsizetype saltSize = 16;

QByteArray derive(const QString &code, const QByteArray &salt, int iterations) {
    return pbkdf2HmacSha256(code.toUtf8(), salt, iterations, sha256Size);
}

bool repeatsPrefix(const QString &code, qsizetype prefixLength) {
    // A prefix as long as the code would trivially match itself. The remainder test also keeps
    // each slice below inside the code: 4 digits cannot be made of groups of 3.
    if (prefixLength >= code.size() || code.size() % prefixLength != 0)
        return false;
    const QStringView prefix = QStringView(code).first(prefixLength);
    for (qsizetype start = prefixLength; start < code.size(); start += prefixLength) {
        if (QStringView(code).sliced(start, prefixLength) != prefix)
            return false;
    }
    return true;
}

} // namespace

bool ChatLockCode::valid(const QString &code) {
    if (code.size() < 4 || code.size() > 12)
        return false;
    // The explicit range is narrower than QChar::isDigit, which also accepts the digits of other
    // scripts.
    return std::all_of(code.begin(), code.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

bool ChatLockCode::tooSimple(const QString &code) {
    // Returning here makes the reads of the first two digits below valid.
    if (code.size() <= 1)
        return true;
    const auto value = [&code](qsizetype i) { return code[i].unicode() - 48; };
    const int step = value(1) - value(0);
    // "4321" has step -1 throughout and is too simple; "1357" has step 2 and goes on to the
    // repetition tests.
    if (step >= -1 && step <= 1) {
        bool steady = true;
        for (qsizetype i = 2; i < code.size() && steady; ++i)
            steady = value(i) - value(i - 1) == step;
        if (steady)
            return true;
    }
    return repeatsPrefix(code, 1) || repeatsPrefix(code, 2) || repeatsPrefix(code, 3);
}

QString ChatLockCode::verifier(const QString &code, int rounds) {
    if (rounds < 1 || rounds > maximumIterations)
        throw std::invalid_argument("a secret code's verifier needs 1 to 10,000,000 rounds");
    const auto salt = secureRandomBytes(saltSize);
    const auto hash = derive(code, salt, rounds);
    return QStringList{scheme, QString::number(rounds), QString::fromLatin1(toBase64Url(salt)),
                       QString::fromLatin1(toBase64Url(hash))}
        .join(u'$');
}

bool ChatLockCode::check(const QString &code, const QString &verifier) {
    const auto parts = verifier.split(u'$');
    if (parts.size() != 4 || parts[0] != scheme)
        return false;
    bool parsed = false;
    const qint64 count = parts[1].toLongLong(&parsed);
    // The bounds are checked on the 64-bit value, so the later cast to int loses nothing, and they
    // cap the work a verifier can demand.
    if (!parsed || count < 1 || count > maximumIterations)
        return false;
    const auto expected = fromBase64Url(parts[3].toLatin1());
    const auto salt = fromBase64Url(parts[2].toLatin1());
    if (!expected || !salt)
        return false;
    return sameTag(*expected, derive(code, *salt, static_cast<int>(count)));
}
