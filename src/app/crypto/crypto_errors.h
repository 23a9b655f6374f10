#pragma once

#include <stdexcept>

// A sealed input that is malformed: too short, or content that cannot be what
// was sealed. Its message is the user-facing French text of the fault.
class CryptoFormatException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A sealed input whose authentication tag does not verify: a wrong key, wrong
// associated data or HPKE info, or altered bytes. No plaintext is released.
class CryptoAuthenticationException : public std::runtime_error {
public:
    CryptoAuthenticationException() : std::runtime_error("authentification du chiffré échouée") {}
};
