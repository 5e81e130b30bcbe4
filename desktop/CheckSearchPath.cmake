# Runs at "cmake --install", after the launcher and the desktop entry are in place. The desktop entry
# starts "grumbex" from the search path, so that it names no folder of the installation; where
# <prefix>/bin is not on the search path, the menu entry cannot start Grumbex, and the installing
# user is told how to mend that. DESTDIR only stages the files, so nothing is said then.

if(NOT "$ENV{DESTDIR}" STREQUAL "")
    return()
endif()

cmake_path(ABSOLUTE_PATH CMAKE_INSTALL_PREFIX NORMALIZE OUTPUT_VARIABLE _grumbex_prefix)
cmake_path(SET _grumbex_bin NORMALIZE "${_grumbex_prefix}/${GRUMBEX_BIN_FOLDER}")
string(REGEX REPLACE "/$" "" _grumbex_bin "${_grumbex_bin}")

set(_grumbex_on_path FALSE)
string(REPLACE ":" ";" _grumbex_search "$ENV{PATH}")
foreach(_grumbex_folder IN LISTS _grumbex_search)
    if(_grumbex_folder STREQUAL "")
        continue()
    endif()
    cmake_path(SET _grumbex_folder NORMALIZE "${_grumbex_folder}")
    string(REGEX REPLACE "/$" "" _grumbex_folder "${_grumbex_folder}")
    if(_grumbex_folder STREQUAL _grumbex_bin)
        set(_grumbex_on_path TRUE)
        break()
    endif()
endforeach()

if(NOT _grumbex_on_path)
    message(WARNING
        "${_grumbex_bin} is not on the search path (PATH). The menu entry starts the command \"grumbex\" "
        "from there: add ${_grumbex_bin} to PATH (on Debian, ~/.local/bin is added at the next login "
        "once the folder exists), or start Grumbex as ${_grumbex_bin}/grumbex.")
endif()
