#pragma once

#include <QIcon>

// How the program names itself to the desktop: its name "Grumbex", its maker, its version and the
// desktop entry "grumbex.desktop" that its windows belong to, so that a desktop groups the windows
// under the entry (the X11 window class is the application's name, "Grumbex"; the Wayland
// application id is the entry's name, "grumbex"); and the icon that every window carries.
class ProgramIdentity
{
public:
    // Names, maker, version and desktop entry; before the application object is created.
    static void describe();
    // The icon carried inside the program, at every size it is drawn in.
    static QIcon icon();
};
