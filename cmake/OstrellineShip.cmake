# Where each install component goes once it leaves the build. A format's
# install() rules say what its files are (DESTINATION relative to the folder
# its hosts scan); one ostrelline_ship() call beside them says which folder
# that is and which release archive carries it. scripts/install and
# scripts/package read the table this writes into the build tree
# (ship.json) and install each component with cmake --install, so they know
# no file names of their own and a new format joins with its one call.
#
# ostrelline_ship(COMPONENT TITLE text
#     [FOLDER name]          Linux hosts scan ~/.<name> for the user and
#                            <prefix>/lib/<name> for everyone (vst, vst3, clap, lv2)
#     [SYSTEM_FOLDER path]   for everyone in this folder instead of
#                            /usr/local/lib/<name>, where the format's hosts
#                            look in no /usr/local (CLAP: /usr/lib/clap)
#     [PREFIX_FOLDER dir]    what is no plug-in goes below an install prefix:
#                            ~/.local/<dir> for the user, /usr/local/<dir> for
#                            everyone, /usr/<dir> in the Debian package
#     [WINDOWS_FOLDER path]  where Windows hosts look, below C:\Program Files
#                            (C:\Program Files (x86) for a 32-bit build)
#     [ARCHIVE name]         the archive it ships in; the default is the
#                            platform's (linux-x86_64, windows)
#     [NOTE text]            a line for the archive's INSTALL.txt
#     [SHARED_BUNDLE])       one bundle holds every architecture of the
#                            system: each archive of the system carries it
#                            with every architecture's folder
#
# A component installed without such a call still ships in the platform's
# archive, but scripts/install cannot place it; configuring says so.

if(WIN32)
    set(OSTRELLINE_SHIP_PLATFORM windows)
else()
    set(OSTRELLINE_SHIP_PLATFORM linux-${CMAKE_SYSTEM_PROCESSOR})
endif()

function(ostrelline_ship component)
    cmake_parse_arguments(ARG "SHARED_BUNDLE" "TITLE;FOLDER;SYSTEM_FOLDER;PREFIX_FOLDER;WINDOWS_FOLDER;ARCHIVE;NOTE" "" ${ARGN})
    if(NOT ARG_TITLE)
        message(FATAL_ERROR "ostrelline_ship(${component}): TITLE is missing")
    endif()
    if(NOT ARG_ARCHIVE)
        set(ARG_ARCHIVE ${OSTRELLINE_SHIP_PLATFORM})
    endif()
    set(entry "{}")
    foreach(key TITLE FOLDER SYSTEM_FOLDER PREFIX_FOLDER WINDOWS_FOLDER ARCHIVE NOTE)
        string(TOLOWER ${key} name)
        string(REPLACE "\\" "\\\\" value "${ARG_${key}}")
        string(REPLACE "\"" "\\\"" value "${value}")
        string(JSON entry SET "${entry}" ${name} "\"${value}\"")
    endforeach()
    if(ARG_SHARED_BUNDLE)
        string(JSON entry SET "${entry}" shared_bundle true)
    endif()
    set_property(GLOBAL PROPERTY OSTRELLINE_SHIP_${component} "${entry}")
endfunction()

# Run once the whole tree is configured, when every install rule is known.
function(ostrelline_write_ship_table)
    get_cmake_property(components COMPONENTS)
    list(SORT components)
    set(table "{}")
    string(JSON table SET "${table}" version "\"${PROJECT_VERSION}\"")
    string(JSON table SET "${table}" platform "\"${OSTRELLINE_SHIP_PLATFORM}\"")
    math(EXPR bits "${CMAKE_SIZEOF_VOID_P} * 8")
    string(JSON table SET "${table}" bits ${bits})
    string(JSON table SET "${table}" components "{}")
    foreach(component IN LISTS components)
        get_property(entry GLOBAL PROPERTY OSTRELLINE_SHIP_${component})
        if(NOT entry)
            message(WARNING "Install component '${component}' has no ostrelline_ship() call: it ships in the "
                            "${OSTRELLINE_SHIP_PLATFORM} archive, but scripts/install does not know its folder.")
            set(entry "{\"title\": \"${component}\", \"archive\": \"${OSTRELLINE_SHIP_PLATFORM}\"}")
        endif()
        string(JSON table SET "${table}" components ${component} "${entry}")
    endforeach()
    file(WRITE ${CMAKE_BINARY_DIR}/ship.json "${table}\n")
endfunction()

cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL ostrelline_write_ship_table)
