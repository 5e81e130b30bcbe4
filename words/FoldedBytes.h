#pragma once

#include <QByteArrayView>
#include <QHash>

#include <array>
#include <bit>
#include <cstring>

// Texts of the code page compared without regard to case as they stand in the bytes of a line file,
// without decoding them: every byte of the code page stands for one byte of all those whose
// characters are the same without regard to case, and bytes are hashed eight at a time.
namespace FoldedBytes {

// The key that a byte is hashed by, eight at a time: 0x80 for every byte from 0x80 to 0xBF, every
// other byte without its bit 0x20. Bytes whose characters are the same without regard to case have
// the same key (FoldTable checks it), so two texts equal without regard to case hash alike.
inline quint64 keysOf(quint64 block)
{
    constexpr quint64 highs = 0x8080808080808080ULL;
    const quint64 middle = block & highs & ~((block & 0x4040404040404040ULL) << 1);
    return (block & 0xdfdfdfdfdfdfdfdfULL & ~((middle >> 7) * 0xff)) | middle;
}

// For each byte of the code page, the byte that stands for it without regard to case: the first
// byte whose character folds to the same character. Every character of the code page folds into
// one character, so two texts are the same without regard to case exactly when their bytes stand
// for the same bytes one by one. A table whose code page had a character folding into more, or two
// such bytes with other keys, would not do (`complete` is false), and texts are then decoded and
// folded as texts.
struct FoldTable
{
    std::array<unsigned char, 256> byteOf {};
    // The byte standing for each folded character, by the character: Latin and Cyrillic letters at
    // hand, the others looked up.
    std::array<short, 0x80> byteOfAscii {};
    std::array<short, 0x60> byteOfCyrillic {};
    QHash<char16_t, unsigned char> byteOfOther;
    bool complete = true;

    // The byte standing for a folded character; -1 for a character that no byte folds to.
    int byteOfFolded(char16_t c) const
    {
        if (c < 0x80)
            return byteOfAscii[c];
        if (c >= 0x400 && c < 0x460)
            return byteOfCyrillic[c - 0x400];
        const auto found = byteOfOther.constFind(c);
        return found == byteOfOther.cend() ? -1 : int(*found);
    }

    // Whether the two texts are the same without regard to case.
    bool same(QByteArrayView a, QByteArrayView b) const
    {
        if (a.size() != b.size())
            return false;
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (byteOf[static_cast<unsigned char>(a[i])] != byteOf[static_cast<unsigned char>(b[i])])
                return false;
        }
        return true;
    }
};

const FoldTable &foldTable();

// A hash of the keys of a text's bytes, read eight at a time as numbers: two texts whose bytes have
// the same keys hash alike. A text of eight bytes or more is read as its first and its last eight
// bytes (the two may overlap), each multiplied on its own so that neither waits for the other; the
// bytes between them, in a text of more than sixteen, go one block after the other into the first.
// A shorter text is one block, its bytes past the end taken as zeros, whose key is zero. The result
// is mixed once more at the end (see hashEnd()), so that its low bits, which tables take for their
// slots, depend on every byte.
constexpr quint64 hashStart(qsizetype size)
{
    return 0x9e3779b97f4a7c15ULL ^ quint64(size);
}

constexpr quint64 hashStep(quint64 hash, quint64 block)
{
    hash = (hash ^ block) * 0xff51afd7ed558ccdULL;
    return hash ^ (hash >> 32);
}

// A product's low bits depend on its factors' low bits only: texts that differ in the last bytes of
// a block (the end of a word, its number) would share the low bits of their hashes, and crowd into
// neighbouring slots of a table. The high bits, which every bit of a factor reaches, are folded down.
constexpr quint64 hashEnd(quint64 hash)
{
    hash ^= hash >> 29;
    hash *= 0xbf58476d1ce4e5b9ULL;
    return hash ^ (hash >> 32);
}

inline quint64 blockAt(const char *bytes)
{
    quint64 block = 0;
    std::memcpy(&block, bytes, 8);
    return block;
}

// The hash; `padded`: the bytes after a short text, up to its eighth, may be read.
template<bool padded = false>
inline quint64 hashOf(const char *bytes, qsizetype size)
{
    if (size >= 8) {
        quint64 first = hashStart(size);
        for (qsizetype i = 8; i + 8 < size; i += 8)
            first = hashStep(first, keysOf(blockAt(bytes + i)));
        return hashEnd((first ^ keysOf(blockAt(bytes))) * 0xff51afd7ed558ccdULL
            ^ std::rotl(keysOf(blockAt(bytes + size - 8)) * 0xc4ceb9fe1a85ec53ULL, 29));
    }
    quint64 block = 0;
    if (padded && std::endian::native == std::endian::little && size > 0) {
        block = blockAt(bytes) & (~quint64(0) >> (64 - 8 * size));
    } else {
        for (qsizetype i = 0; i < size; ++i)
            block |= quint64(static_cast<unsigned char>(bytes[i])) << (8 * i);
    }
    return hashEnd(hashStep(hashStart(size), keysOf(block)));
}

} // namespace FoldedBytes
