// The passkey requests as they would go to an authenticator, the reading of
// its answers, and what this desktop answers.
#include "run_task.h"

#include "crypto/base64_text.h"
#include "crypto/proof_tags.h"
#include "platform/external_activity.h"
#include "platform/passkeys.h"

#include <gtest/gtest.h>

namespace {

// The tests give each field its own fill letter, so a value that lands in the wrong field shows up
// in the comparison.
QByteArray bytes(char fill, int size) { return QByteArray(size, fill); }
// Two encodings are in play: Base64url for what goes to and comes from the authenticator, and
// standard Base64, made by the next helper, for the start answer and for what toJson sends. The
// expected values below depend on using the right one.
std::string url(const QByteArray &value) { return Passkeys::b64u(value).toStdString(); }
std::string standard(const QByteArray &value) { return toBase64(value).toStdString(); }

// Turns a PasskeyException into its code so that it can be compared in one line. Other exceptions
// pass through and fail the test, and an action that throws nothing gives a text that matches none
// of the expected codes.
QString codeOf(const std::function<void()> &action) {
    try {
        action();
    } catch (const PasskeyException &error) {
        return error.code;
    }
    return QStringLiteral("no failure");
}

TEST(Passkeys, RequestOptions) {
    const QByteArray challenge = bytes('c', 32), salt = bytes('s', 32), id = bytes('i', 16);
    // The salt travels as the "first" input of the prf extension, whose result comes back as the
    // secret that parseAnswer reads.
    const Json prf = {{"prf", {{"eval", {{"first", url(salt)}}}}}};
    const Json withId = Passkeys::requestOptions(QStringLiteral("velmora.app"), challenge, salt, id);
    EXPECT_EQ(withId.dump(), (Json{{"challenge", url(challenge)},
                                   {"rpId", "velmora.app"},
                                   {"timeout", 180000},
                                   {"userVerification", "required"},
                                   {"allowCredentials", Json::array({{{"type", "public-key"}, {"id", url(id)}}})},
                                   {"extensions", prf}})
                                 .dump());
    // Without a known credential the list is present but empty, which in WebAuthn lets the
    // authenticator offer any discoverable passkey it holds for this site.
    const Json withoutId = Passkeys::requestOptions(QStringLiteral("velmora.app"), challenge, salt, std::nullopt);
    EXPECT_EQ(withoutId.at("allowCredentials"), Json::array());
    // Base64url without padding.
    EXPECT_EQ(url(bytes('\xff', 2)), "__8");
}

TEST(Passkeys, CreationOptions) {
    const QByteArray challenge = bytes('c', 32), handle = bytes('u', 16), salt = bytes('s', 32);
    // The start answer uses snake_case keys and standard Base64. creationOptions has to rename the
    // keys, re-encode the binary values as Base64url and wrap each algorithm number and excluded
    // id in a "public-key" entry.
    const Json start = {{"challenge", standard(challenge)},
                        {"rp_id", "velmora.app"},
                        {"user_handle", standard(handle)},
                        {"user_name", "alice"},
                        {"user_display_name", "Alice"},
                        {"algorithms", {-7, -257}},
                        {"exclude", {standard(bytes('a', 8)), standard(bytes('b', 8))}}};
    const Json options = Passkeys::creationOptions(start, salt);
    const Json expected = {
        {"challenge", url(challenge)},
        {"rp", {{"id", "velmora.app"}, {"name", "Velmora"}}},
        {"user", {{"id", url(handle)}, {"name", "alice"}, {"displayName", "Alice"}}},
        {"pubKeyCredParams", {{{"type", "public-key"}, {"alg", -7}}, {{"type", "public-key"}, {"alg", -257}}}},
        {"timeout", 180000},
        {"attestation", "none"},
        {"excludeCredentials",
         {{{"type", "public-key"}, {"id", url(bytes('a', 8))}}, {{"type", "public-key"}, {"id", url(bytes('b', 8))}}}},
        {"authenticatorSelection",
         {{"authenticatorAttachment", "platform"},
          {"residentKey", "required"},
          {"requireResidentKey", true},
          {"userVerification", "required"}}},
        {"extensions", {{"prf", {{"eval", {{"first", url(salt)}}}}}}}};
    EXPECT_EQ(options.dump(2), expected.dump(2));

    // An empty exclusion list stays an empty array in the options; the key is not dropped.
    Json noExclusions = start;
    noExclusions["exclude"] = Json::array();
    EXPECT_EQ(Passkeys::creationOptions(noExclusions, salt).at("excludeCredentials"), Json::array());

    // Each row spoils one field of a valid start answer, so the failure can only come from that
    // field. A null value stands for removing the key, as in the "user_name" row.
    const struct {
        const char *name;
        const char *key;
        Json value;
    } broken[] = {
        {"challenge not Base64", "challenge", "*not base64*"},
        {"algorithms not a list", "algorithms", "ES256"},
        {"an excluded id not a text", "exclude", {7}},
        {"user name missing", "user_name", nullptr},
    };
    for (const auto &c : broken) {
        Json changed = start;
        if (c.value.is_null())
            changed.erase(c.key);
        else
            changed[c.key] = c.value;
        // Wrong encoding, wrong type and a missing key all surface as the same code, with no JSON
        // or decoding exception escaping to the caller.
        EXPECT_EQ(codeOf([&] { Passkeys::creationOptions(changed, salt); }), QStringLiteral("error")) << c.name;
    }
}

// The user handle is taken as raw Json so that a case can pass null or an empty text as well as an
// encoded value.
Json assertion(const Json &userHandle, const Json &extensions) {
    return {{"rawId", url(bytes('i', 16))},
            {"response",
             {{"clientDataJSON", url("{\"type\":\"webauthn.get\"}")},
              {"authenticatorData", url(bytes('a', 37))},
              {"signature", url(bytes('g', 70))},
              {"userHandle", userHandle}}},
            {"clientExtensionResults", extensions}};
}

// The size is a parameter because the length of the secret decides whether it is accepted.
Json prfResult(int size) { return {{"prf", {{"results", {{"first", url(bytes('p', size))}}}}}}; }

TEST(Passkeys, Answers) {
    const auto full = Passkeys::parseAnswer(assertion(url(bytes('u', 16)), prfResult(32)));
    EXPECT_EQ(full.credentialId, bytes('i', 16));
    EXPECT_EQ(full.clientData, QByteArray("{\"type\":\"webauthn.get\"}"));
    EXPECT_EQ(full.authenticatorData, bytes('a', 37));
    EXPECT_EQ(full.signature, bytes('g', 70));
    EXPECT_EQ(full.userHandle, bytes('u', 16));
    EXPECT_EQ(full.prfSecret, bytes('p', 32));
    // The whole text is compared, so an additional key would fail the test. This pins down that
    // the prf secret stays out of what is sent, although the parsed answer holds it.
    const Json sent = full.toJson();
    EXPECT_EQ(sent.dump(), (Json{{"credential_id", standard(bytes('i', 16))},
                                 {"client_data", standard("{\"type\":\"webauthn.get\"}")},
                                 {"authenticator_data", standard(bytes('a', 37))},
                                 {"signature", standard(bytes('g', 70))},
                                 {"user_handle", standard(bytes('u', 16))}})
                               .dump());

    // The optional parts of an answer are dropped, not refused, when they cannot be used. An empty
    // or null user handle counts as none and is left out of toJson. A secret counts only at
    // exactly 32 bytes: 31, 33 or a number in its place leave prfSecret empty while the rest of
    // the answer still parses.
    const struct {
        const char *name;
        Json userHandle, extensions;
        bool hasHandle, hasSecret;
    } cases[] = {
        {"empty user handle", "", prfResult(32), false, true},
        {"null user handle", nullptr, Json::object(), false, false},
        {"31-byte secret", url(bytes('u', 4)), prfResult(31), true, false},
        {"33-byte secret", url(bytes('u', 4)), prfResult(33), true, false},
        {"secret not a text", url(bytes('u', 4)), {{"prf", {{"results", {{"first", 5}}}}}}, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto answer = Passkeys::parseAnswer(assertion(c.userHandle, c.extensions));
        EXPECT_EQ(answer.userHandle.has_value(), c.hasHandle);
        EXPECT_EQ(answer.prfSecret.has_value(), c.hasSecret);
        EXPECT_EQ(answer.toJson().contains("user_handle"), c.hasHandle);
    }

    // Required parts are treated more strictly: a missing signature, a raw id that is a number,
    // and an answer that is not an object at all each fail with "error".
    Json noSignature = assertion("", Json::object());
    noSignature["response"].erase("signature");
    Json badRawId = assertion("", Json::object());
    badRawId["rawId"] = 12;
    for (const Json &broken : {noSignature, badRawId, Json::array(), Json("text")})
        EXPECT_EQ(codeOf([&] { Passkeys::parseAnswer(broken); }), QStringLiteral("error")) << broken.dump();
}

TEST(Passkeys, Registrations) {
    const auto registration = [](const Json &extensions) {
        return Json{{"rawId", url(bytes('i', 16))},
                    {"response", {{"clientDataJSON", url("{}")}, {"attestationObject", url(bytes('o', 90))}}},
                    {"clientExtensionResults", extensions}};
    };
    // A returned secret implies that prf is enabled, even without an "enabled" flag. The flag
    // alone enables it but gives no secret, so callers have to check the two separately.
    const struct {
        const char *name;
        Json extensions;
        bool enabled, hasSecret;
    } cases[] = {
        {"secret", prfResult(32), true, true},
        {"enabled without results", {{"prf", {{"enabled", true}}}}, true, false},
        {"not enabled", {{"prf", {{"enabled", false}}}}, false, false},
        {"no extensions", Json::object(), false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto created = Passkeys::parseCreated(registration(c.extensions));
        EXPECT_EQ(created.credentialId, bytes('i', 16));
        EXPECT_EQ(created.attestationObject, bytes('o', 90));
        EXPECT_EQ(created.prfEnabled, c.enabled);
        EXPECT_EQ(created.prfSecret.has_value(), c.hasSecret);
    }
    Json broken = registration(Json::object());
    // Plus and slash belong to the standard Base64 alphabet and not to the URL form, so this text
    // must be refused and not decoded loosely.
    broken["response"]["attestationObject"] = "not+base64url/";
    EXPECT_EQ(codeOf([&] { Passkeys::parseCreated(broken); }), QStringLiteral("error"));
}

TEST(Passkeys, ThisDesktopHasNoAuthenticator) {
    EXPECT_FALSE(runTask(Passkeys::available()));
    // The instance is shared by the whole process; were it already active, the check after the
    // attempt would prove nothing.
    ASSERT_FALSE(ExternalActivity::instance().active());
    EXPECT_EQ(codeOf([] { runTask(Passkeys::get(QStringLiteral("velmora.app"), bytes('c', 32))); }),
              QStringLiteral("unavailable"));
    // The attempt counted as time in a system dialog.
    EXPECT_TRUE(ExternalActivity::instance().active());
    // Complete and well formed, so that create gets past building the request and fails only for
    // want of an authenticator. The empty object further down stops earlier, with a different
    // code.
    const Json start = {{"challenge", standard(bytes('c', 32))}, {"rp_id", "velmora.app"},
                        {"user_handle", standard(bytes('u', 16))}, {"user_name", "alice"},
                        {"user_display_name", "Alice"},           {"algorithms", {-7}},
                        {"exclude", Json::array()}};
    EXPECT_EQ(codeOf([&] { runTask(Passkeys::create(start)); }), QStringLiteral("unavailable"));
    // A malformed start answer fails while the request is built.
    EXPECT_EQ(codeOf([] { runTask(Passkeys::create(Json::object())); }), QStringLiteral("error"));
    // DeviceAuth hands its code back as a value, while the Passkeys calls throw it.
    EXPECT_EQ(runTask(DeviceAuth::authenticate(QStringLiteral("Use code"), QStringLiteral("Confirm"))),
              QStringLiteral("unavailable"));
    // The text of what() is the code with "passkey_" in front.
    EXPECT_STREQ(PasskeyException(QStringLiteral("exists")).what(), "passkey_exists");
}

} // namespace
