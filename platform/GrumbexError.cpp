/*
 * Keeps the message twice: as UTF-8 in the base class for what(), and as a QString that text()
 * returns without conversion.
 */
#include "platform/GrumbexError.h"

using namespace Qt::Literals::StringLiterals;

GrumbexError::GrumbexError(const QString &text)
    : std::runtime_error(text.toStdString())
    , m_text(text)
{ }

GrumbexError GrumbexError::cannotOpenFile(const QString &path)
{
    return GrumbexError(u"Cannot open file %1"_s.arg(path));
}

GrumbexError GrumbexError::cannotCreateFile(const QString &path)
{
    return GrumbexError(u"Cannot create file %1"_s.arg(path));
}
