# Settings of the installation: the maker's servers and addresses. Their values are chosen when the
# program is built (override with -D on the cmake command line); at run time the settings store can
# override each of them (key "\Software\Tamzor\Grumbex\Installation").
set(GRUMBEX_AUTHOR_EMAIL "author@grumbex.example" CACHE STRING "Author's contact e-mail address")
set(GRUMBEX_SMTP_HOST1 "mxs.mail.ru" CACHE STRING "First default mail service (SMTP host, port 25)")
set(GRUMBEX_SMTP_HOST2 "mx.yandex.ru" CACHE STRING "Second default mail service (SMTP host, port 25)")
set(GRUMBEX_SMTP_EXAMPLE_HOST "smtp.mail.ru" CACHE STRING "Example SMTP host shown in the mail server dialog")
set(GRUMBEX_FTP_HOST "ftp.grumbex.example" CACHE STRING "Synchronisation FTP server")
set(GRUMBEX_FTP_PORT "21" CACHE STRING "Synchronisation FTP port")
set(GRUMBEX_FTP_USER "grumbex" CACHE STRING "Synchronisation FTP account")
set(GRUMBEX_FTP_PASSWORD "" CACHE STRING "Synchronisation FTP password (kept out of the sources)")
set(GRUMBEX_FTP_TLS "" CACHE STRING
    "Synchronisation FTPS: 0 never, 1 when the server offers it, 2 required; empty: 2, or 0 for the placeholder server ftp.grumbex.example")
set(GRUMBEX_FTP_TLS_PIN "" CACHE STRING
    "SHA-256 of the FTP server's certificate (AB:CD:...), for a self-signed one; empty: the system's trust store and the host name")
set(GRUMBEX_UPDATE_KEY "" CACHE STRING "Public key that signs program updates")
set(GRUMBEX_SITE_AUTHOR "www.grumbex.example" CACHE STRING "Author's web site")
set(GRUMBEX_SITE_DOWNLOAD1 "www.softodrom.example" CACHE STRING "First download site")
set(GRUMBEX_SITE_DOWNLOAD2 "www.freesoft.example" CACHE STRING "Second download site")
set(GRUMBEX_SITE_FREEWARE "www.freeware.example" CACHE STRING "Freeware site")
set(GRUMBEX_SITE_DOWNLOAD3 "www.download.example" CACHE STRING "Third download site")

# A build pointed at a real server sends its password only encrypted; the placeholder has no server.
if(GRUMBEX_FTP_TLS STREQUAL "")
    if(GRUMBEX_FTP_HOST STREQUAL "ftp.grumbex.example")
        set(GRUMBEX_FTP_TLS_MODE 0)
    else()
        set(GRUMBEX_FTP_TLS_MODE 2)
    endif()
elseif(GRUMBEX_FTP_TLS MATCHES "^[012]$")
    set(GRUMBEX_FTP_TLS_MODE ${GRUMBEX_FTP_TLS})
else()
    message(FATAL_ERROR "GRUMBEX_FTP_TLS is 0, 1, 2 or empty, not \"${GRUMBEX_FTP_TLS}\"")
endif()

set(GRUMBEX_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
configure_file("${CMAKE_CURRENT_LIST_DIR}/InstallDefaults.h.in" "${GRUMBEX_GENERATED_DIR}/InstallDefaults.h" @ONLY)

# The default mail service catalogue: two sections named after their SMTP hosts, CR LF line ends,
# an empty line between the sections and no line end after the last line.
string(CONFIGURE "[@GRUMBEX_SMTP_HOST1@]\r\nserver=@GRUMBEX_SMTP_HOST1@\r\nport=25\r\n\r\n[@GRUMBEX_SMTP_HOST2@]\r\nserver=@GRUMBEX_SMTP_HOST2@\r\nport=25"
       _smtp_ini @ONLY)
file(MAKE_DIRECTORY "${GRUMBEX_GENERATED_DIR}/res")
file(WRITE "${GRUMBEX_GENERATED_DIR}/SMTP.ini.new" "${_smtp_ini}")
file(COPY_FILE "${GRUMBEX_GENERATED_DIR}/SMTP.ini.new" "${GRUMBEX_GENERATED_DIR}/res/SMTP.ini" ONLY_IF_DIFFERENT)
