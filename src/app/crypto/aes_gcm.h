#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <memory>
#include <optional>

// AES-256-GCM with a 12-byte nonce and a 16-byte tag (OpenSSL EVP).
namespace AesGcm {

inline constexpr qsizetype keySize = 32;
inline constexpr qsizetype nonceSize = 12;
inline constexpr qsizetype tagSize = 16;

// One key for many messages: the key schedule is computed once, each call
// only sets its nonce and writes into a buffer the caller provides. Not
// thread-safe; use one object per thread. Throws std::invalid_argument for a
// key or nonce of the wrong size.
class Cipher {
public:
    explicit Cipher(QByteArrayView key);
    ~Cipher();
    Cipher(const Cipher &) = delete;
    Cipher &operator=(const Cipher &) = delete;

    // Writes plaintext.size() + tagSize bytes (ciphertext, then tag) to out.
    void sealInto(QByteArrayView nonce, QByteArrayView plaintext, char *out, QByteArrayView associatedData = {});

    // Writes sealed.size() - tagSize bytes of plaintext to out and answers
    // whether the input authenticated; false (with out unspecified) when it
    // is shorter than a tag or does not authenticate.
    [[nodiscard]] bool openInto(QByteArrayView nonce, QByteArrayView sealed, char *out,
                                QByteArrayView associatedData = {});

private:
    struct Context;
    std::unique_ptr<Context> _context;
};

// Returns ciphertext followed by the tag. Throws std::invalid_argument for a
// key or nonce of the wrong size.
QByteArray seal(QByteArrayView key, QByteArrayView nonce, QByteArrayView plaintext, QByteArrayView associatedData = {});

// Opens ciphertext followed by the tag; none when the input is shorter than a
// tag or does not authenticate. Throws std::invalid_argument for a key or
// nonce of the wrong size.
std::optional<QByteArray> open(QByteArrayView key, QByteArrayView nonce, QByteArrayView sealed,
                               QByteArrayView associatedData = {});

} // namespace AesGcm
