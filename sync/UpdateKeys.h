#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The maker's Ed25519 key pair that signs program updates, in libsodium's forms: a 32-byte public
// key, which the program carries as base64 (the installation setting "Update Key"), and a 64-byte
// secret key (the 32-byte seed followed by the public key), which only the maker's signing tool reads.
namespace UpdateKeys {

inline constexpr qsizetype publicKeySize = 32;
inline constexpr qsizetype secretKeySize = 64;
inline constexpr qsizetype signatureSize = 64;

struct KeyPair
{
    QByteArray publicKey;
    QByteArray secretKey;
};

// Makes the cryptography library ready; called by every operation below. Throws GrumbexError when
// the library cannot start.
void initialise();

// A fresh key pair from the system's random source.
KeyPair generate();

// The public key in the base64 form of the setting, blanks around it allowed. Throws GrumbexError
// when it is empty (an installation without a key accepts no update) or is not exactly 32 bytes in
// canonical base64.
QByteArray publicKeyFromBase64(const QString &text);

// The secret key from its base64 form, blanks around it allowed; empty when the text is not the
// canonical base64 of 64 bytes or the bytes are not a whole secret key (the public half must belong
// to the seed).
QByteArray secretKeyFromBase64(QByteArrayView text);

// Strict base64: the bytes whose canonical encoding is exactly the text, or empty.
QByteArray decodeBase64(QByteArrayView text);

} // namespace UpdateKeys
