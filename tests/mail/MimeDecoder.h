#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

// A small decoder of its own for what the letter encodes, so that the tests read the wire the way
// a mail reader would instead of trusting the encoder.
namespace MimeDecoder {

// Quoted-printable: soft line breaks removed, "=XX" turned back into bytes.
QByteArray quotedPrintable(QByteArrayView encoded);

// A header value with its RFC 2047 encoded-words (Q encoding, charset by name) decoded; the text
// between them read as Latin-1, white space alone between two of them dropped.
QString headerText(QByteArrayView value);

// The header lines of a message (up to its first empty line), each unfolded: a fold of CR LF and
// a TAB stands for one blank.
QList<QByteArray> headerLines(QByteArrayView message);

// The value of the first header line named `name`, or a null array.
QByteArray headerValue(QByteArrayView message, QByteArrayView name);

// The text part's decoded bytes: what stands between the empty line after its
// "Content-Transfer-Encoding: quoted-printable" and the next boundary line.
QByteArray textPart(QByteArrayView message);

} // namespace MimeDecoder
