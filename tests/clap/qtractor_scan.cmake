# Runs qtractor's plug-in scanner on the CLAP deliverable and checks its one
# answer line: type, name, audio ins:outs, MIDI ins:outs, control ins:outs,
# flags, then file, index and id.
#   cmake -DPLUGIN=... -DSCANNER=... -P qtractor_scan.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT EXISTS "${SCANNER}")
    message("${SCANNER} not installed: skipped")
    return()
endif()
execute_process(
    COMMAND ${CMAKE_COMMAND} -E echo "CLAP:${PLUGIN}"
    COMMAND "${SCANNER}"
    OUTPUT_VARIABLE answer
    ERROR_VARIABLE diagnostics
    RESULT_VARIABLE failed
    TIMEOUT 60)
string(STRIP "${answer}" answer)
message(STATUS "qtractor_plugin_scan: ${answer}")
if(failed)
    message(FATAL_ERROR "the scanner failed (${failed}): ${diagnostics}")
endif()
set(expected "CLAP|Ostrelline|2:2|0:0|4:0|GUI,EXT,RT|${PLUGIN}|0|")
string(FIND "${answer}" "${expected}" at)
if(NOT at EQUAL 0)
    message(FATAL_ERROR "the scanner answered\n  ${answer}\nnot\n  ${expected}0x...")
endif()
