#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

struct ServerReply;
using FtpReply = ServerReply;

// The rules of the FTP exchange that do not need a connection: how replies are judged, the login's
// course, and the command lines. Pure; the client sends, waits and asks.
class FtpDialogue
{
public:
    // How the replies to a command are judged.
    enum class Kind {
        Plain, // refused by a reply code from 400 to 599
        Transfer, // LIST, STOR, APPE: refused by any code from 301 to 599
        Retrieve, // RETR: like Transfer, but never reported as an unsupported function
    };

    // Whether the final reply to a command of this kind refuses it.
    static bool isRefusal(Kind kind, int code);
    // Whether a refusal means that the server does not know the command or its parameters.
    static bool isUnsupported(Kind kind, int code);

    enum class Login { SendPassword, LoggedIn, Refused };
    // The greeting welcomes with 2xx; anything else turns the client away.
    static Login afterGreeting(int code);
    // "USER" is answered by 331 when a password is needed and by 2xx when none is.
    static Login afterUser(int code);
    static Login afterPassword(int code);

    // The user name sent with "USER": through a proxy it names the server as well.
    static QString loginName(const QString &userId, const QString &host, bool throughProxy);

    // The command line "VERB argument" ended by CR LF, the argument in the program's code page.
    // Throws GrumbexError when the argument holds a line break or NUL, which would end the command
    // early and smuggle in another.
    static QByteArray commandLine(QByteArrayView verb, const QString &argument = {});
    // "PORT h1,h2,h3,h4,p1,p2" ended by CR LF.
    static QByteArray portCommand(quint32 ipv4Address, quint16 port);

    // The byte count that a reply announces: the last number before the last "bytes" in any letter
    // case, the reply code left aside; 0 when there is none.
    static qint64 announcedBytes(const FtpReply &reply);
};
