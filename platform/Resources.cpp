/*
 * Reads data embedded through Qt's resource system: type "A" and name "B" give ":/A/B", and a
 * failed open throws, so empty bytes do not stand for a missing resource.
 */
#include "platform/Resources.h"

#include "platform/GrumbexError.h"

#include <QFile>

using namespace Qt::Literals::StringLiterals;

namespace {
QString resourcePath(const QString &type, const QString &name)
{
    return u":/"_s + type + u'/' + name;
}
} // namespace

namespace Resources {

QByteArray bytes(const QString &type, const QString &name)
{
    QFile file(resourcePath(type, name));
    if (!file.open(QIODevice::ReadOnly))
        throw GrumbexError(u"Resource %1 not found"_s.arg(name));
    return file.readAll();
}

} // namespace Resources
