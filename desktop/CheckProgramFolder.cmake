# Runs first at "cmake --install". Grumbex writes its data files next to its program file, so the
# program folder <prefix>/lib/grumbex must be a folder that the installing user can create and
# write. Any other destination (a system prefix without root rights, a path below a file) is
# refused here, before anything is copied, rather than failing at the program's first start.
# In: GRUMBEX_PROGRAM_FOLDER, relative to the prefix. DESTDIR, when set, is the staging root that
# every installed path is placed below.

set(_grumbex_folder "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${GRUMBEX_PROGRAM_FOLDER}")

# Tried for real: creating the folder and a file in it is the only test of writing that holds for
# every kind of file system and access rule.
execute_process(COMMAND "${CMAKE_COMMAND}" -E make_directory "${_grumbex_folder}"
    RESULT_VARIABLE _grumbex_result OUTPUT_QUIET ERROR_QUIET)
if(_grumbex_result EQUAL 0)
    string(RANDOM LENGTH 12 _grumbex_tag)
    set(_grumbex_probe "${_grumbex_folder}/.grumbex-install-${_grumbex_tag}")
    execute_process(COMMAND "${CMAKE_COMMAND}" -E touch "${_grumbex_probe}"
        RESULT_VARIABLE _grumbex_result OUTPUT_QUIET ERROR_QUIET)
    file(REMOVE "${_grumbex_probe}")
endif()

if(NOT _grumbex_result EQUAL 0)
    message(FATAL_ERROR
        "Grumbex is not installed into ${CMAKE_INSTALL_PREFIX}: its program folder ${_grumbex_folder} "
        "cannot be created or written by this user.\n"
        "Grumbex writes its data files next to its program file, so it must be installed into a "
        "prefix that its user can write, for example:\n"
        "    cmake --install build --prefix ~/.local")
endif()

# Root can write anywhere, but a program folder that only root can write is of no use to anybody else.
execute_process(COMMAND id -u OUTPUT_VARIABLE _grumbex_user OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(_grumbex_user STREQUAL "0" AND "$ENV{DESTDIR}" STREQUAL "")
    message(WARNING
        "Installing Grumbex as root: only root can write its program folder ${_grumbex_folder}, so "
        "Grumbex started by any other user cannot write its data files there. Install it as the user "
        "who runs it, into a prefix of that user's (for example ~/.local).")
endif()
