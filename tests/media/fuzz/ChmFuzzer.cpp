#include "platform/media/ChmFile.h"

#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

// The help file library reads from a file: each input is written to one, opened, and asked for
// the objects a help window asks for.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const QString path = u"/tmp/grumbex-fuzz-chm-%1.chm"_s.arg(getpid());
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    ChmFile chm;
    if (chm.open(path)) {
        for (const QString &object : { u"/Index.htm"_s, u"/#SYSTEM"_s, u"/img/letter.png"_s, u"/missing.htm"_s }) {
            if (chm.exists(object))
                chm.read(object);
        }
    }
    return 0;
}
