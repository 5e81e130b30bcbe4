#pragma once

#include "mail/MailServerSettings.h"

class SettingsKey;

// The chosen mail server as the program key keeps it: the values "Mail Host", "Mail Port",
// "Mail Proxy", "Mail Proxy Host", "Mail Proxy Port" and "Mail Proxy Str", then "Mail TLS",
// "Mail Login", "Mail TLS Pin" and "Mail Service". Never the password (MailPasswords).
class StoredMailSettings
{
public:
    // Each of the first six values that the key holds replaces its setting, one after the other in
    // the order above; absent ones leave theirs alone. When the key holds any of the ten, the
    // encryption, the login and the pin are the stored ones, none where absent (a store written by a
    // copy that knew no encryption: the service is used as that copy used it), and a stored service
    // name replaces the name. A value of the wrong type throws GrumbexError naming it, and the values
    // before it stay applied.
    static void apply(const SettingsKey &key, MailServerSettings &settings);

    // Writes all ten values in the order above. A write that the store refuses throws GrumbexError
    // naming the value; written in a SettingsChange, none of them reaches the store then.
    static void store(SettingsKey &key, const MailServerSettings &settings);
};
