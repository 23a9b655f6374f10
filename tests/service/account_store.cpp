/*
 * Keeps the account side of the loopback service in memory: salted password hashes, mailed codes,
 * second-factor codes, passkeys and sign-in sessions. Users and tokens live in LoopbackService, so
 * a session here is a record beside a token and counts as live while the service still accepts
 * that token. Checking and throttling are separate: a caller asks checkNotLocked first, compares,
 * then reports to countFailure or clearFailures. Mailed codes work likewise: mail() stores one,
 * lastCode() reads it without using it up, and the caller ends it with useCode().
 */
#include "account_store.h"

#include "conversation_routes.h"
#include "crypto/digest.h"
#include "crypto/secure_random.h"
#include "loopback_service.h"
#include "mailbox.h"

#include <QRegularExpression>
#include <QtEndian>

#include <algorithm>

namespace {

// A Credential holds the salt and hash but not this count, so changing it makes every hash made
// before stop matching.
constexpr int passwordIterations = 10000;
// Enforced by createAccount; setPassword itself takes any length.
constexpr qsizetype minPasswordLength = 8;

QByteArray hashOf(const QString &password, const QByteArray &salt) {
    return pbkdf2HmacSha256(password.toUtf8(), salt, passwordIterations, 32);
}

// Compares without stopping at the first difference.
bool sameBytes(const QByteArray &a, const QByteArray &b) {
    // An early return on length tells nothing here, since hashOf gives 32 bytes for every
    // password.
    if (a.size() != b.size())
        return false;
    // Collects the differing bits of all byte pairs. 0x41 against 0x43 leaves 0x02, and no later
    // pair can clear it again.
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

QString normalEmail(const QString &email) { return email.trimmed().toLower(); }

}  // namespace

// Draws a new salt each time and replaces the old credential. Open sessions stay open; ending them
// is a separate call to endSessions.
void AccountStore::setPassword(qint64 userId, const QString &password) {
    const QByteArray salt = secureRandomBytes(16);
    _credentials[userId] = Credential{salt, hashOf(password, salt)};
}

bool AccountStore::passwordMatches(qint64 userId, const QString &password) const {
    const auto found = _credentials.find(userId);
    return found != _credentials.end() && sameBytes(found->second.hash, hashOf(password, found->second.salt));
}

// Walks all users and returns the first match. The given value is trimmed and both sides are
// lower-cased.
std::optional<qint64> AccountStore::userWhere(const char *key, const QString &value) const {
    const QString wanted = value.trimmed().toLower();
    for (const auto &[id, user] : _service.users())
        if (QString::fromStdString(user.value(key, std::string())).toLower() == wanted)
            return id;
    return std::nullopt;
}

// A lock runs out by itself once its time has passed; the entry may stay in the map.
void AccountStore::checkNotLocked(const QString &key) const {
    const auto found = _failures.find(key);
    if (found != _failures.end() && found->second.lockedUntil &&
        *found->second.lockedUntil > QDateTime::currentDateTimeUtc())
        throw ServiceRefusal(429, "too_many_requests");
}

// Failures one to four only count. The fifth sets the count back to 0 and locks the key for 60
// seconds, so five more are needed for the next lock. The count does not fade with time, only
// clearFailures drops it.
void AccountStore::countFailure(const QString &key) {
    Failures &failures = _failures[key];
    if (++failures.count >= attemptLimit) {
        failures.count = 0;
        failures.lockedUntil = QDateTime::currentDateTimeUtc().addSecs(lockSeconds);
    }
}

QString AccountStore::mail(const QString &to, const QString &kind, std::optional<QString> code) {
    // Padding keeps small numbers at six digits: 42 is sent as "000042".
    const QString sent = code.value_or(QStringLiteral("%1").arg(secureRandomBelow(1000000), 6, 10, QLatin1Char('0')));
    _codes[{normalEmail(to), kind}] = sent;
    Mailbox::Mail mail{QDateTime::currentDateTimeUtc(), normalEmail(to), QString(), sent, QString()};
    if (kind == QLatin1String("password_reset")) {
        mail.kind = QStringLiteral("password-reset");
        mail.link = resetLink(sent);
    } else if (kind == QLatin1String("invitation")) {
        mail.kind = QStringLiteral("invitation");
        mail.link = invitationLink(sent);
    } else {
        // Kinds without a link of their own. An unlisted kind makes at() throw, so a new kind
        // needs an entry here.
        static const std::map<QString, QString> codeKinds{
            {QStringLiteral("signup"), QStringLiteral("signup-code")},
            {QStringLiteral("login"), QStringLiteral("signin-code")},
            {QStringLiteral("email_change"), QStringLiteral("email-change")},
            {QStringLiteral("key_reset"), QStringLiteral("key-reset-code")},
        };
        mail.kind = codeKinds.at(kind);
    }
    _service.mailbox().send(std::move(mail));
    return sent;
}

std::optional<QString> AccountStore::lastCode(const QString &to, const QString &kind) const {
    const auto found = _codes.find({normalEmail(to), kind});
    return found == _codes.end() ? std::nullopt : std::optional<QString>(found->second);
}

void AccountStore::useCode(const QString &to, const QString &kind) { _codes.erase({normalEmail(to), kind}); }

QString AccountStore::resetLink(const QString &token) const {
    return _service.baseUrl() + QStringLiteral("/reset-password/") + token;
}

QString AccountStore::invitationLink(const QString &code) const {
    return _service.baseUrl() + QStringLiteral("/invite/") + code;
}

QString AccountStore::totpCode(const QByteArray &secret, const QDateTime &at) {
    QByteArray counter(8, '\0');
    // The counter is the number of whole 30-second steps: second 59 gives 1, second 60 gives 2.
    qToBigEndian<quint64>(static_cast<quint64>(at.toSecsSinceEpoch() / 30), counter.data());
    const QByteArray mac = hmacSha256(secret, counter);
    // The low four bits of the last byte give 0 to 15, so the four bytes read from there end at
    // index 18 at most, inside the 32-byte MAC.
    const int offset = mac[mac.size() - 1] & 0x0f;
    // Dropping the top bit leaves 31 bits. A value of 2000000042 then becomes the code "000042".
    const quint32 value = qFromBigEndian<quint32>(mac.constData() + offset) & 0x7fffffff;
    return QStringLiteral("%1").arg(value % 1000000, 6, 10, QLatin1Char('0'));
}

bool AccountStore::totpMatches(const QByteArray &secret, const QString &code) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Neighbouring steps make room for clock drift and slow typing: a code is accepted over about
    // 90 seconds.
    for (int step : {-1, 0, 1})
        if (totpCode(secret, now.addSecs(30 * step)) == code.trimmed())
            return true;
    return false;
}

// The reference points into the user's vector and is good until the next passkey is added for that
// user. Ids come from one counter for all users.
AccountStore::Passkey &AccountStore::addPasskey(qint64 userId, const QString &name, const QString &platform,
                                                bool unlocks) {
    std::vector<Passkey> &list = passkeys[userId];
    list.push_back(Passkey{_nextPasskeyId++, name, platform, false, unlocks, QDateTime::currentDateTimeUtc(), {}});
    return list.back();
}

// Checks no credential; the caller has done that before. The body only supplies the device name
// and platform, which may be missing.
Json AccountStore::signIn(qint64 userId, const Json &body) {
    const QString token = _service.createToken(userId);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    _sessions.push_back(Session{_nextSessionId++, userId, token,
                                QString::fromStdString(body.value("device_name", std::string())),
                                QString::fromStdString(body.value("platform", std::string())), now, now});
    return Json{{"token", token.toStdString()}, {"user", _service.user(userId)}};
}

// The pointers lead into _sessions, so they must not be kept across a signIn, which may move the
// vector. Ended sessions stay in it and are skipped here.
std::vector<const AccountStore::Session *> AccountStore::sessionsOf(qint64 userId) const {
    std::vector<const Session *> found;
    for (const Session &session : _sessions)
        if (session.userId == userId && _service.userIdForToken(session.token))
            found.push_back(&session);
    return found;
}

const AccountStore::Session *AccountStore::sessionOfToken(const QString &token) const {
    const auto found = std::ranges::find(_sessions, token, &Session::token);
    return found == _sessions.end() ? nullptr : &*found;
}

bool AccountStore::endSession(qint64 userId, qint64 sessionId) {
    const auto found = std::ranges::find(_sessions, sessionId, &Session::id);
    // An unknown id, another user's session and one already ended get the same answer, so the
    // caller cannot tell them apart.
    if (found == _sessions.end() || found->userId != userId || !_service.userIdForToken(found->token))
        return false;
    _service.revokeToken(found->token);
    return true;
}

// Without a keepToken no token equals it, so every live session of the user ends.
void AccountStore::endSessions(qint64 userId, const std::optional<QString> &keepToken) {
    for (const Session &session : _sessions)
        if (session.userId == userId && session.token != keepToken && _service.userIdForToken(session.token))
            _service.revokeToken(session.token);
}

qint64 AccountStore::createAccount(const QString &email, const QString &username, const QString &displayName,
                                   const QString &password, qint64 acceptedTerms) {
    // Capitals are refused rather than folded: "bob_1" passes, "Bob" and "ab" do not.
    static const QRegularExpression validUsername(QStringLiteral("^[a-z0-9_.]{3,32}$"));
    if (!validUsername.match(username).hasMatch())
        throw ServiceRefusal(400, "invalid_username");
    if (password.size() < minPasswordLength)
        throw ServiceRefusal(400, "too_simple_password");
    if (userByUsername(username))
        throw ServiceRefusal(409, "invalid_username");
    if (userByEmail(email))
        throw ServiceRefusal(409, "invalid_email");
    // All refusals come before this line, so a refused sign-up leaves no half-made user behind.
    const qint64 id = _service.createUser(username);
    Json &user = _service.user(id);
    user["email"] = normalEmail(email).toStdString();
    user["display_name"] = (displayName.isEmpty() ? username : displayName).toStdString();
    user["terms_version"] = acceptedTerms;
    user["terms_required"] = termsVersion;
    user["e2ee_required"] = true;
    setPassword(id, password);
    return id;
}

QString AccountStore::randomToken(int length) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString token;
    // The minus one leaves out the terminating zero, so the index runs over the 62 letters and
    // digits.
    for (int i = 0; i < length; ++i)
        token.append(QLatin1Char(alphabet[secureRandomBelow(sizeof(alphabet) - 1)]));
    return token;
}
