/*
 * Makes and decodes the Ed25519 keys behind signed updates. Both text decoders go through
 * decodeBase64 and then test the length. For a bad key the public decoder throws, while the secret
 * one returns an empty array that its caller must test.
 */
#include "sync/UpdateKeys.h"

#include "platform/GrumbexError.h"

#include <sodium.h>

using namespace Qt::Literals::StringLiterals;

namespace UpdateKeys {

// libsodium fills buffers sized by these numbers, so a difference would let it write past their
// end; it stops the build instead.
static_assert(publicKeySize == crypto_sign_PUBLICKEYBYTES);
static_assert(secretKeySize == crypto_sign_SECRETKEYBYTES);
static_assert(signatureSize == crypto_sign_BYTES);

void initialise()
{
    // sodium_init() is safe to call more than once; its result is kept from the first call.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw GrumbexError(u"Не удалось запустить библиотеку проверки подписей (libsodium)."_s);
}

KeyPair generate()
{
    initialise();
    KeyPair pair { QByteArray(publicKeySize, '\0'), QByteArray(secretKeySize, '\0') };
    crypto_sign_keypair(reinterpret_cast<unsigned char *>(pair.publicKey.data()),
        reinterpret_cast<unsigned char *>(pair.secretKey.data()));
    return pair;
}

QByteArray decodeBase64(QByteArrayView text)
{
    const QByteArray::FromBase64Result decoded
        = QByteArray::fromBase64Encoding(text.toByteArray(), QByteArray::AbortOnBase64DecodingErrors);
    // Text that is not canonical is turned away too: "QR==" would stand for the same byte as
    // "QQ==", but encoding that byte gives "QQ==".
    if (!decoded || decoded.decoded.toBase64() != text)
        return {};
    return decoded.decoded;
}

QByteArray publicKeyFromBase64(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        throw GrumbexError(u"В настройках программы нет ключа проверки обновлений (Update Key), "
                           "поэтому обновление не принимается."_s);
    }
    const QByteArray key = decodeBase64(trimmed.toLatin1());
    if (key.size() != publicKeySize) {
        throw GrumbexError(u"Ключ проверки обновлений (Update Key) испорчен: нужен открытый ключ Ed25519, "
                           "32 байта в base64. Обновление не принимается."_s);
    }
    return key;
}

QByteArray secretKeyFromBase64(QByteArrayView text)
{
    initialise();
    const QByteArray key = decodeBase64(text.trimmed());
    if (key.size() != secretKeySize)
        return {};
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    // The first 32 of the 64 bytes serve as the seed. The rebuilt key equals the given one only if
    // the last 32 are that seed's public key.
    crypto_sign_seed_keypair(publicKey, secretKey, reinterpret_cast<const unsigned char *>(key.constData()));
    const bool whole = sodium_memcmp(secretKey, key.constData(), crypto_sign_SECRETKEYBYTES) == 0;
    sodium_memzero(secretKey, sizeof secretKey);
    return whole ? key : QByteArray();
}

} // namespace UpdateKeys
