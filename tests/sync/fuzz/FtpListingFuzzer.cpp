#include "sync/FtpListing.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Any bytes give a listing of three lists of one length, with names that have no blank or line
// break, and names that can be looked up.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const FtpListing listing
        = FtpListing::parseUnix(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (listing.sizes.size() != listing.count() || listing.attributes.size() != listing.count())
        std::abort();
    for (qsizetype i = 0; i < listing.count(); ++i) {
        const QString &name = listing.names[i];
        if (name.isEmpty() || listing.sizes[i].isEmpty() || listing.attributes[i].isEmpty())
            std::abort();
        for (const QChar c : name) {
            if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n')
                std::abort();
        }
        const qsizetype found = listing.indexOf(name);
        if (found < 0 || found > i)
            std::abort();
        if (listing.isFolder(i) != listing.attributes[i].startsWith(u'd'))
            std::abort();
        if (FtpListing::isPlainName(name) && (name.contains(u'/') || name.contains(u'\\') || name == u".."))
            std::abort();
        listing.sizeValue(i);
    }
    return 0;
}
