#pragma once

#include "mail/MailServerSettings.h"

class SettingsKey;

// The chosen mail server as the program key keeps it: the values "Mail Host", "Mail Port",
// "Mail Proxy", "Mail Proxy Host", "Mail Proxy Port" and "Mail Proxy Str".
class StoredMailSettings
{
public:
    // Each value that the key holds replaces its setting, one after the other in the order above;
    // absent ones leave theirs alone. A value of the wrong type throws GrumbexError naming it, and
    // the values before it stay applied.
    static void apply(const SettingsKey &key, MailServerSettings &settings);

    // Writes all six values in the order above. A write that the store refuses throws GrumbexError
    // naming the value; written in a SettingsChange, none of them reaches the store then.
    static void store(SettingsKey &key, const MailServerSettings &settings);
};
