# Ardour's own VST 3 scanner on the bundle: it loads the module, reads the
# factory, creates the processor and counts its buses, then prints the cache
# entry it writes. The entry must name the plug-in as the factory does, with
# one stereo pair in and out.
#   cmake -DSCANNER=... -DBUNDLE=... -DHOME_FOLDER=... -P ardour_scan.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT SCANNER OR NOT EXISTS "${SCANNER}")
    message(STATUS "no Ardour VST 3 scanner on this machine: skipped")
    return()
endif()
get_filename_component(libraries "${SCANNER}" DIRECTORY)
# The scanner writes its cache under the home folder: a scratch one.
file(REMOVE_RECURSE "${HOME_FOLDER}")
file(MAKE_DIRECTORY "${HOME_FOLDER}")
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env HOME=${HOME_FOLDER} LD_LIBRARY_PATH=${libraries} "${SCANNER}" -f -v "${BUNDLE}"
    WORKING_DIRECTORY "${libraries}"
    OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE failed
    TIMEOUT 120)
message(STATUS "${output}${errors}")
if(failed)
    message(FATAL_ERROR "the scanner failed: ${failed}")
endif()
string(REGEX MATCH "<VST3Info [^>]*>" entry "${output}${errors}")
if(NOT entry)
    message(FATAL_ERROR "the scanner wrote no cache entry")
endif()
foreach(expected
        "uid=\"565354747276786F737472656C6C696E\"" "name=\"Ostrelline\"" "vendor=\"kestrabyte\""
        "category=\"Fx|EQ\"" "n_inputs=\"2\"" "n_outputs=\"2\"" "n_aux_inputs=\"0\"" "n_aux_outputs=\"0\"")
    string(FIND "${entry}" "${expected}" at)
    if(at LESS 0)
        message(FATAL_ERROR "the cache entry lacks ${expected}: ${entry}")
    endif()
endforeach()
