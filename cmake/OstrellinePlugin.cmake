# ostrelline_plugin_module(target [SUFFIX .ext] EXPORTS_DEF file EXPORTS_MAP file)
# A plug-in module named as hosts and users look for it, by target:
# Ostrelline on Linux, Ostrelline64 or Ostrelline32 on Windows, with the
# format's suffix where it has one of its own. It exports exactly what the
# .def file (Windows, undecorated on both bitnesses) or the version script
# (Linux) names: everything else stays hidden, template code from the
# standard headers too, so nothing of ours enters the host's symbol space.
# On Windows it is also an ostrelline_windows_plugin (below).
function(ostrelline_plugin_module target)
    cmake_parse_arguments(ARG "" "SUFFIX;EXPORTS_DEF;EXPORTS_MAP" "" ${ARGN})
    set_target_properties(${target} PROPERTIES PREFIX "")
    if(ARG_SUFFIX)
        set_target_properties(${target} PROPERTIES SUFFIX ${ARG_SUFFIX})
    endif()
    if(WIN32)
        if(CMAKE_SIZEOF_VOID_P EQUAL 8)
            set_target_properties(${target} PROPERTIES OUTPUT_NAME Ostrelline64)
        else()
            set_target_properties(${target} PROPERTIES OUTPUT_NAME Ostrelline32)
        endif()
        target_sources(${target} PRIVATE ${ARG_EXPORTS_DEF})
        ostrelline_windows_plugin(${target})
    else()
        set_target_properties(${target} PROPERTIES
            OUTPUT_NAME Ostrelline
            CXX_VISIBILITY_PRESET hidden
            VISIBILITY_INLINES_HIDDEN ON
            LINK_DEPENDS ${ARG_EXPORTS_MAP})
        target_link_options(${target} PRIVATE -Wl,--version-script=${ARG_EXPORTS_MAP})
    endif()
endfunction()

# ostrelline_windows_plugin(target)
# What makes a DLL of ours safe to load and unload in a host's process any
# number of times: windows/ (the module's DllMain, and its last exit handler,
# which hands back what the C++ runtime keeps; a pthread_once and
# thread-specific keys that keep no per-thread record, linked in place of
# winpthreads' own). Every plug-in module gets it through
# ostrelline_plugin_module; a DLL that is no deliverable calls it itself.
# The target then defines no DllMain, and its code keeps off what still makes
# a per-thread record (see the top of windows/plugin_runtime.cpp).
function(ostrelline_windows_plugin target)
    if(NOT WIN32)
        return()
    endif()
    target_sources(${target} PRIVATE
        ${PROJECT_SOURCE_DIR}/windows/plugin_runtime.cpp
        ${PROJECT_SOURCE_DIR}/windows/thread_keys.cpp
        ${PROJECT_SOURCE_DIR}/windows/thread_once.cpp)
    target_link_options(${target} PRIVATE
        -Wl,--wrap=pthread_once
        -Wl,--wrap=pthread_key_create,--wrap=pthread_key_delete
        -Wl,--wrap=pthread_getspecific,--wrap=pthread_setspecific)
endfunction()
