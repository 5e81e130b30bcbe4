#include "platform/Cp1251.h"
#include "words/LineFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool promise)
{
    if (!promise)
        std::abort();
}

} // namespace

// Any bytes of a word base, the template file or the unused-words list: the text ends at a NUL, splits into lines
// without line ends, and written back and read again gives the same lines.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = LineFile::decode(bytes);
    const qsizetype nul = bytes.indexOf('\0');
    check(text == Cp1251::decode(nul >= 0 ? bytes.first(nul) : bytes));

    const QStringList lines = LineFile::split(bytes);
    const QList<QStringView> views = LineFile::lineViews(text);
    check(views.size() == lines.size());
    qsizetype length = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        check(views[i] == lines[i]);
        check(!lines[i].contains(u'\r') && !lines[i].contains(u'\n') && !lines[i].contains(QChar(0)));
        length += lines[i].size();
    }
    // Each line end is one or two characters, and only a last line may go without one.
    check(text.size() >= length + lines.size() - 1 && text.size() <= length + 2 * lines.size());

    const QByteArray joined = LineFile::join(lines);
    check(joined.size() == length + 2 * lines.size());
    check(lines.isEmpty() || joined.endsWith("\r\n"));
    check(LineFile::split(joined) == lines);
    return 0;
}
