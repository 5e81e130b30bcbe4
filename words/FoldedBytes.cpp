/*
 * Builds a table on the first call that groups the code page's bytes by folded character; later
 * calls share it. Bytes are taken in rising order, so the lowest of a group stands for all of it.
 */
#include "words/FoldedBytes.h"

#include "platform/Cp1251.h"
#include "platform/TextCompare.h"

#include <QString>

namespace FoldedBytes {

const FoldTable &foldTable()
{
    static const FoldTable table = [] {
        const auto keyOf = [](unsigned char byte) { return static_cast<unsigned char>(keysOf(byte)); };
        FoldTable made;
        made.byteOfAscii.fill(-1);
        made.byteOfCyrillic.fill(-1);
        for (int byte = 0; byte < 256; ++byte) {
            const QString folded = TextCompare::foldCase(QString(QChar(Cp1251::table()[static_cast<size_t>(byte)])));
            if (folded.size() != 1 || folded[0].isSurrogate()) {
                // byteOf keeps 0 for such a byte, which is also the entry of NUL, so only
                // `complete` tells that same() cannot be relied on.
                made.complete = false;
                continue;
            }
            const char16_t c = folded[0].unicode();
            int standing = made.byteOfFolded(c);
            if (standing < 0) {
                standing = byte;
                if (c < 0x80)
                    made.byteOfAscii[c] = short(byte);
                else if (c >= 0x400 && c < 0x460)
                    made.byteOfCyrillic[c - 0x400] = short(byte);
                else
                    made.byteOfOther.insert(c, static_cast<unsigned char>(byte));
            }
            // 0x41 and 0x61 both fold to 'a': 0x41 comes first and stands for itself, then 0x61
            // finds it and gets 0x41.
            made.byteOf[size_t(byte)] = static_cast<unsigned char>(standing);
            if (keyOf(static_cast<unsigned char>(byte)) != keyOf(static_cast<unsigned char>(standing)))
                made.complete = false;
        }
        return made;
    }();
    return table;
}

} // namespace FoldedBytes
