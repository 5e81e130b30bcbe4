#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHostAddress>
#include <QList>
#include <QString>

#include <optional>

// The anonymous letter: recipients, sender, subject and text, and its form on the wire (header
// lines, an empty line and the MIME body). The texts are sent as bytes of the program's 8-bit
// code page and named "windows-1251".
class MailMessage
{
public:
    struct Address
    {
        QString name;
        QString address;
    };

    // What makes each sending's message unique: its date and its Message-ID.
    struct Stamp
    {
        QDateTime date;
        // The Message-ID without its angle brackets.
        QByteArray messageId;

        // Now, with an ID made of the date and time, two random numbers and the local IP
        // address (`localAddress` when given, else the first non-loopback IPv4 address).
        static Stamp make(const QHostAddress &localAddress = {});
    };

    // The first line of the multipart body, shown by mail readers that know no MIME.
    static constexpr char preamble[] = "This is a multipart message in mime format.";

    void clear();
    void addRecipient(const QString &name, const QString &address);
    void setSender(const QString &name, const QString &address);
    void setSubject(const QString &subject);
    // Lines separated by CR LF (a lone CR or LF counts as a line break too).
    void setText(const QString &text);

    const QList<Address> &recipients() const { return m_recipients; }
    const Address &sender() const { return m_sender; }
    const QString &subject() const { return m_subject; }
    const QString &text() const { return m_text; }

    // Why the letter cannot go out as typed: the first address (the sender's, then the recipients'
    // in order) holding a character that the code page lacks, which the letter could only carry
    // changed, so that it would reach another address. The text names the address and the first
    // such character, in Russian. No value when every address can go.
    std::optional<QString> addressProblem() const;
    // Throws GrumbexError with the text of addressProblem(), if any. The letter is checked so
    // before connecting to the server.
    void checkAddresses() const;

    // The addresses of the SMTP envelope, control characters removed: the sender's, and each
    // distinct recipient's in the order they were added.
    QByteArray envelopeSender() const;
    QList<QByteArray> envelopeRecipients() const;

    // Header lines, an empty line and the body, every line ended by CR LF. An empty text gives
    // the header lines and the empty line only, without MIME structure fields; an empty subject
    // gives no Subject line, and no recipients no To line.
    QByteArray toWire() const;
    QByteArray toWire(const Stamp &stamp) const;

private:
    QList<Address> m_recipients;
    Address m_sender;
    QString m_subject;
    QString m_text;
};
