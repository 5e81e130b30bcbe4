#pragma once

#include <QString>

// The FTP client's proxy for the synchronisation: used when a host is set.
struct FtpProxySettings
{
    QString host;
    int port = 0;
};
