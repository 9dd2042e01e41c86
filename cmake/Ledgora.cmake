# ledgora_library(<target> [DEPS <targets...>])
# Builds one static library from every source in the current folder (not
# recursive). Adding a unit means adding its files; no list to edit.
function(ledgora_library target)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB _sources CONFIGURE_DEPENDS
        "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp"
        "${CMAKE_CURRENT_SOURCE_DIR}/*.h"
        "${CMAKE_CURRENT_SOURCE_DIR}/*.ui"
        "${CMAKE_CURRENT_SOURCE_DIR}/*.qrc")
    if(NOT _sources)
        # An empty folder still gives a library, so dependants link uniformly.
        set(_stub "${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp")
        file(WRITE "${_stub}" "// ${target} has no units yet\n")
        set(_sources "${_stub}")
    endif()
    add_library(${target} STATIC ${_sources})
    target_include_directories(${target} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}")
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
    # A unit added to a configured build must reach moc even though the
    # previous run's dependency list did not know it.
    set_property(TARGET ${target} PROPERTY AUTOGEN_TARGET_DEPENDS ${_sources})
endfunction()

# ledgora_test_folder(<name> DEPS <targets...>)
# One test executable per library folder, built from every tst_*.cpp here.
# Each file holds one QObject test class registered with LEDGORA_TEST; every
# file is its own CTest entry (the executable runs the class named after it).
function(ledgora_test_folder name)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB _tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp")
    if(NOT _tests)
        return()
    endif()
    file(GLOB _helpers CONFIGURE_DEPENDS
        "${CMAKE_CURRENT_SOURCE_DIR}/*.h"
        "${CMAKE_CURRENT_SOURCE_DIR}/helper_*.cpp")
    set(_exe "test_${name}")
    add_executable(${_exe} ${_tests} ${_helpers})
    target_link_libraries(${_exe} PRIVATE ledgora_testsupport ${ARG_DEPS})
    set_property(TARGET ${_exe} PROPERTY AUTOGEN_TARGET_DEPENDS ${_tests} ${_helpers})
    # Tests read the shipped files from the staged share folder.
    add_dependencies(${_exe} ledgora_share)
    foreach(_file IN LISTS _tests)
        get_filename_component(_stem "${_file}" NAME_WE)
        add_test(NAME "${name}.${_stem}" COMMAND ${_exe} --unit ${_stem})
        set_tests_properties("${name}.${_stem}" PROPERTIES
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LEDGORA_SOURCE_DIR=${PROJECT_SOURCE_DIR};LEDGORA_RESOURCES=${LEDGORA_SHARE_DIR}"
            TIMEOUT 600)
    endforeach()
endfunction()
