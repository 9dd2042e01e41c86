# Fails when the program, through any library it needs, would load Qt
# WebEngine or the Qt Quick and Qml libraries that come with it: the
# embedded browser is a module loaded only when its window opens, and
# these libraries take about half of every start.
# Usage: cmake -DPROGRAM=<executable> -P check_program_libraries.cmake
file(GET_RUNTIME_DEPENDENCIES
    EXECUTABLES "${PROGRAM}"
    RESOLVED_DEPENDENCIES_VAR _resolved
    UNRESOLVED_DEPENDENCIES_VAR _unresolved)
set(_unwanted)
foreach(_library IN LISTS _resolved _unresolved)
    get_filename_component(_name "${_library}" NAME)
    if(_name MATCHES "^libQt6(WebEngine|Quick|Qml)")
        list(APPEND _unwanted "${_name}")
    endif()
endforeach()
list(LENGTH _resolved _count)
if(_unwanted)
    message(FATAL_ERROR "${PROGRAM} loads at its start: ${_unwanted}")
endif()
message(STATUS "${PROGRAM}: ${_count} libraries, none of the browser's")
