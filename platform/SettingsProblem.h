#pragma once

#include <QString>

// What is wrong with a settings store file as a whole, so that no key of it can be used.
struct SettingsProblem
{
    enum class Kind {
        Damaged, // not a database, or damaged pages
        Foreign, // a database of another program
        Newer, // written by a newer version of the program
        Locked, // another program held it for longer than the busy timeout
        ReadOnly, // no write access, or a read-only file system
        CannotCreate, // the file or its folder cannot be made
        Unreadable, // any other failure to read it
    };

    QString path;
    Kind kind = Kind::Unreadable;

    bool operator==(const SettingsProblem &) const = default;
};
