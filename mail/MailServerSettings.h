#pragma once

#include <QString>

// Where the SMTP client delivers a letter: the server, and optionally a proxy that is first sent a
// command line naming the server. One set for the whole program; the client is given it and never
// reads the settings store itself.
struct MailServerSettings
{
    QString host;
    int port = 25;
    bool proxyUsage = false;
    QString proxyHost;
    int proxyPort = 23;
    // Sent to the proxy once connected; "%h%" stands for the host and "%p%" for the port.
    QString proxyString = QStringLiteral("%h% %p%");
};
