/*
 * Holds a letter's sender, recipients, subject and text and turns them into the bytes an SMTP
 * session needs: bare addresses for the envelope, and header with MIME body from toWire(), with
 * the letter's own texts in windows-1251. The encoding methods do not test whether an address fits
 * that encoding, so checkAddresses() has to come before them. Stamp carries the date and message
 * ID, so toWire() with a given stamp does not depend on the clock or on chance.
 */
#include "mail/MailMessage.h"

#include "mail/MimeCoding.h"
#include "platform/Cp1251.h"
#include "platform/GrumbexError.h"

#include <QNetworkInterface>
#include <QRandomGenerator>

using namespace Qt::Literals::StringLiterals;

namespace {

// Fixed boundaries are enough because they begin with "=_": quoted-printable text has an equals
// sign only before two hex digits or a line end, so no line of the letter can match one.
constexpr char mixedBoundary[] = "=_Grumbex_Mixed";
constexpr char alternativeBoundary[] = "=_Grumbex_Alternative";

QByteArray mailbox(const MailMessage::Address &address)
{
    return MimeCoding::quotedDisplayName(Cp1251::encode(address.name)) + " <"
        + MimeCoding::withoutControls(Cp1251::encode(address.address)) + '>';
}

// An IPv4 address mapped into IPv6 counts as IPv4 here and comes out dotted. Digits and dots may
// stand bare after the @ of a message ID; the colons of IPv6 may not, hence the brackets.
QByteArray addressLiteral(const QHostAddress &address)
{
    bool isIPv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIPv4);
    if (isIPv4)
        return QHostAddress(ipv4).toString().toLatin1();
    return '[' + address.toString().toLatin1() + ']';
}

// Falls back to the loopback address when no interface has another IPv4 address, so the result is
// never null.
QHostAddress firstOutwardAddress()
{
    const QList<QHostAddress> addresses = QNetworkInterface::allAddresses();
    for (const QHostAddress &address : addresses) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
            return address;
    }
    return QHostAddress(QHostAddress::LocalHost);
}

// Collects header lines, each folded and ended by CR LF.
class HeaderBlock
{
public:
    void add(QByteArrayView name, QByteArrayView value)
    {
        m_bytes += MimeCoding::foldHeaderLine(name.toByteArray() + ": " + value.toByteArray());
        m_bytes += "\r\n";
    }
    const QByteArray &bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

} // namespace

MailMessage::Stamp MailMessage::Stamp::make(const QHostAddress &localAddress)
{
    Stamp stamp;
    stamp.date = QDateTime::currentDateTime();
    QRandomGenerator *random = QRandomGenerator::global();
    const QHostAddress ip = localAddress.isNull() ? firstOutwardAddress() : localAddress;
    // 17 digits of local time down to the millisecond, then two random 32-bit numbers, so that
    // letters stamped in the same millisecond still differ. toWire() adds the angle brackets.
    stamp.messageId = stamp.date.toString(QStringLiteral("yyyyMMddhhmmsszzz")).toLatin1() + '.'
        + QByteArray::number(random->generate()) + '.' + QByteArray::number(random->generate()) + '@'
        + addressLiteral(ip);
    return stamp;
}

void MailMessage::clear()
{
    *this = MailMessage();
}

void MailMessage::addRecipient(const QString &name, const QString &address)
{
    m_recipients.append({ name, address });
}

void MailMessage::setSender(const QString &name, const QString &address)
{
    m_sender = { name, address };
}

void MailMessage::setSubject(const QString &subject)
{
    m_subject = subject;
}

void MailMessage::setText(const QString &text)
{
    m_text = text;
}

std::optional<QString> MailMessage::addressProblem() const
{
    const auto problem = [](const QString &whose, const QString &address) -> std::optional<QString> {
        const std::optional<char32_t> c = Cp1251::firstUnencodable(address);
        if (!c)
            return std::nullopt;
        // arg() with three texts fills all places in one pass, so a "%3" inside an address stays
        // as typed.
        return u"%1 «%2» содержит знак %3, которого нет в кодировке письма (windows-1251). "
               u"Письмо не отправлено: исправьте адрес."_s.arg(whose, address, Cp1251::characterName(*c));
    };
    if (std::optional<QString> text = problem(u"Адрес отправителя"_s, m_sender.address))
        return text;
    for (const Address &recipient : m_recipients) {
        if (std::optional<QString> text = problem(u"Адрес получателя"_s, recipient.address))
            return text;
    }
    return std::nullopt;
}

void MailMessage::checkAddresses() const
{
    if (const std::optional<QString> text = addressProblem())
        throw GrumbexError(*text);
}

QByteArray MailMessage::envelopeSender() const
{
    return MimeCoding::withoutControls(Cp1251::encode(m_sender.address));
}

QList<QByteArray> MailMessage::envelopeRecipients() const
{
    QList<QByteArray> addresses;
    for (const Address &recipient : m_recipients) {
        const QByteArray address = MimeCoding::withoutControls(Cp1251::encode(recipient.address));
        // Compared byte for byte after encoding: a, b, a gives a, b, while addresses that differ
        // in letter case both stay. The To header keeps repeats.
        if (!addresses.contains(address))
            addresses.append(address);
    }
    return addresses;
}

QByteArray MailMessage::toWire() const
{
    return toWire(Stamp::make());
}

QByteArray MailMessage::toWire(const Stamp &stamp) const
{
    HeaderBlock header;
    header.add("From", mailbox(m_sender));
    if (!m_recipients.isEmpty()) {
        QList<QByteArray> mailboxes;
        for (const Address &recipient : m_recipients)
            mailboxes.append(mailbox(recipient));
        header.add("To", mailboxes.join(", "));
    }
    if (!m_subject.isEmpty())
        header.add("Subject", MimeCoding::headerText(Cp1251::encode(m_subject)));
    header.add("Date", stamp.date.toString(Qt::RFC2822Date).toLatin1());
    header.add("Message-ID", '<' + stamp.messageId + '>');
    // Without text the letter is its header and the empty line that ends it, with no MIME headers.
    if (m_text.isEmpty())
        return header.bytes() + "\r\n";

    header.add("MIME-Version", "1.0");
    header.add("Content-Type", QByteArray("multipart/mixed; boundary=\"") + mixedBoundary + '"');

    HeaderBlock alternativeHeader;
    alternativeHeader.add("Content-Type", QByteArray("multipart/alternative; boundary=\"") + alternativeBoundary + '"');
    // MIME allows a multipart only 7bit, 8bit or binary here, so quoted-printable is declared on
    // the text part inside.
    alternativeHeader.add("Content-Transfer-Encoding", "8bit");

    HeaderBlock textHeader;
    textHeader.add("Content-Type", QByteArray("text/plain; charset=\"") + MimeCoding::charset + '"');
    textHeader.add("Content-Transfer-Encoding", "quoted-printable");

    QByteArray wire = header.bytes();
    wire += "\r\n";
    wire += preamble;
    wire += "\r\n\r\n";
    wire += QByteArray("--") + mixedBoundary + "\r\n";
    wire += alternativeHeader.bytes();
    wire += "\r\n";
    wire += QByteArray("--") + alternativeBoundary + "\r\n";
    wire += textHeader.bytes();
    wire += "\r\n";
    wire += MimeCoding::quotedPrintable(Cp1251::encode(m_text));
    // This line break belongs to the boundary after it, not to the letter's text.
    wire += "\r\n";
    wire += QByteArray("--") + alternativeBoundary + "--\r\n";
    wire += "\r\n";
    wire += QByteArray("--") + mixedBoundary + "--\r\n";
    return wire;
}
