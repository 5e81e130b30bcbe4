#pragma once

#include <QByteArrayView>
#include <QString>

// A check of the structure of a compiled help file before the help file library reads it. The
// library trusts the file's headers: it divides by the sizes of the compression window and of the
// reset blocks, follows directory chunks wherever they point and reads names past the end of their
// chunk. This check reads the same headers, the directory and the compression's control data and
// reset table, and refuses a file on which the library could crash or loop.
namespace ChmCheck {
// True when the library may open the file; otherwise false and the reason in *errorString.
bool isSafe(QByteArrayView file, QString *errorString);
} // namespace ChmCheck
