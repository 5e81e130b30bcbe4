# Writes the desktop entry at "cmake --install". It names the launcher by the absolute path that it
# is installed to (DESTDIR only stages the files and is left out), so that the menu starts Grumbex
# even where <prefix>/bin is not on the search path of the desktop session.
# In: GRUMBEX_VERSION; GRUMBEX_DESKTOP_ENTRY_DRAFT, a file of the build tree to write the entry into.

# A relative prefix is taken from the working folder, as the installation itself does.
cmake_path(ABSOLUTE_PATH CMAKE_INSTALL_PREFIX OUTPUT_VARIABLE _grumbex_prefix)
cmake_path(SET _grumbex_launcher NORMALIZE "${_grumbex_prefix}/bin/grumbex")

# The launcher as the Exec key wants it. A path with characters that the key reserves is quoted, with
# a backslash before every " ` $ and \ inside the quotes; the key's value is a string, whose escaping
# then doubles every backslash once more; and % starts a field code, so it is doubled.
set(GRUMBEX_DESKTOP_EXEC "${_grumbex_launcher}")
if(NOT GRUMBEX_DESKTOP_EXEC MATCHES "^[A-Za-z0-9/._+,=@:-]+$")
    string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" GRUMBEX_DESKTOP_EXEC "${GRUMBEX_DESKTOP_EXEC}")
    set(GRUMBEX_DESKTOP_EXEC "\"${GRUMBEX_DESKTOP_EXEC}\"")
    string(REPLACE "\\" "\\\\" GRUMBEX_DESKTOP_EXEC "${GRUMBEX_DESKTOP_EXEC}")
endif()
string(REPLACE "%" "%%" GRUMBEX_DESKTOP_EXEC "${GRUMBEX_DESKTOP_EXEC}")

file(READ "${CMAKE_CURRENT_LIST_DIR}/grumbex.desktop.in" _grumbex_template)
string(CONFIGURE "${_grumbex_template}" _grumbex_entry @ONLY)
file(WRITE "${GRUMBEX_DESKTOP_ENTRY_DRAFT}" "${_grumbex_entry}")
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications" TYPE FILE
    FILES "${GRUMBEX_DESKTOP_ENTRY_DRAFT}")
