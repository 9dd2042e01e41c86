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

# Headers that most units include, precompiled once per build. Every library,
# tool and benchmark reuses one header precompiled with Qt Core's flags only
# (a unit may add definitions the headers never test, never lack one); every
# test unit reuses one that adds QtTest, built by the test support library.
set(LEDGORA_PCH_HEADERS
    <algorithm> <cmath> <functional> <memory> <optional> <stdexcept> <vector>
    <QAction> <QApplication> <QByteArray> <QCheckBox> <QComboBox> <QDate> <QDateEdit>
    <QDateTime> <QDialog> <QDir> <QDoubleSpinBox> <QFile> <QFileInfo> <QFormLayout>
    <QGroupBox> <QHBoxLayout> <QHash> <QHeaderView> <QLabel> <QLineEdit> <QList>
    <QLocale> <QMap> <QMenu> <QObject> <QPointer> <QPushButton> <QSet> <QString>
    <QStringList> <QStyle> <QTabWidget> <QTableView> <QToolBar> <QToolButton>
    <QTreeView> <QVBoxLayout> <QVariant> <QWidget>)
set(LEDGORA_TEST_PCH_HEADERS ${LEDGORA_PCH_HEADERS} <QTemporaryDir> <QtTest>)

# _ledgora_targets_below(<dir> <out>): every target defined in <dir> and the
# folders below it.
function(_ledgora_targets_below dir out)
    get_property(_targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    get_property(_subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    foreach(_sub IN LISTS _subdirs)
        _ledgora_targets_below("${_sub}" _more)
        list(APPEND _targets ${_more})
    endforeach()
    set(${out} ${_targets} PARENT_SCOPE)
endfunction()

# _ledgora_skip_pch_if_no_moc_header(<target>): AUTOMOC compiles the moc
# output of a target's headers in one file of its own. Where no header
# declares a QObject (most test folders, the tools, several libraries) that
# file is empty, and loading a precompiled image of some hundreds of
# megabytes would be all the work of compiling it. A header that gains a
# QObject later only compiles that file without the image until the next
# configure; the result is the same.
function(_ledgora_skip_pch_if_no_moc_header target)
    get_target_property(_sources ${target} SOURCES)
    get_target_property(_source_dir ${target} SOURCE_DIR)
    foreach(_source IN LISTS _sources)
        if(NOT _source MATCHES "\\.h$")
            continue()
        endif()
        if(NOT IS_ABSOLUTE "${_source}")
            set(_source "${_source_dir}/${_source}")
        endif()
        file(STRINGS "${_source}" _declares REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE" LIMIT_COUNT 1)
        if(_declares)
            return()
        endif()
    endforeach()
    get_target_property(_binary_dir ${target} BINARY_DIR)
    set_source_files_properties("${_binary_dir}/${target}_autogen/mocs_compilation.cpp"
        TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# ledgora_precompile_headers(): called once, after every target is defined,
# so a new library, test folder, tool or benchmark gets the shared headers
# without a line of its own.
function(ledgora_precompile_headers)
    if(NOT LEDGORA_PCH)
        return()
    endif()
    set(_host_source "${CMAKE_BINARY_DIR}/ledgora_pch.cpp")
    file(WRITE "${_host_source}" "// hosts the precompiled headers shared by every library\n")
    add_library(ledgora_pch OBJECT "${_host_source}")
    # The host holds no QObject: nothing for moc.
    set_target_properties(ledgora_pch PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
    target_link_libraries(ledgora_pch PRIVATE Qt6::Core)
    target_include_directories(ledgora_pch SYSTEM PRIVATE
        $<TARGET_PROPERTY:Qt6::Widgets,INTERFACE_INCLUDE_DIRECTORIES>)
    target_precompile_headers(ledgora_pch PRIVATE ${LEDGORA_PCH_HEADERS})
    target_precompile_headers(ledgora_testsupport PRIVATE ${LEDGORA_TEST_PCH_HEADERS})

    _ledgora_targets_below("${PROJECT_SOURCE_DIR}" _targets)
    foreach(_target IN LISTS _targets)
        get_target_property(_type ${_target} TYPE)
        get_target_property(_no_pch ${_target} DISABLE_PRECOMPILE_HEADERS)
        if(NOT _type MATCHES "^(STATIC_LIBRARY|EXECUTABLE)$" OR _no_pch)
            continue()
        endif()
        _ledgora_skip_pch_if_no_moc_header(${_target})
        if(_target MATCHES "^test_" OR _target STREQUAL "ledgora_fixtures")
            target_precompile_headers(${_target} REUSE_FROM ledgora_testsupport)
        elseif(NOT _target STREQUAL "ledgora_testsupport")
            target_precompile_headers(${_target} REUSE_FROM ledgora_pch)
        endif()
    endforeach()
endfunction()

# ledgora_moc_own_includes(): called once, after every target is defined.
# moc reads the headers a file includes only for the macros they define, and
# knows Qt's own (Q_OBJECT, signals, Q_PROPERTY, ...) without reading Qt. Left
# to itself it reads the whole Qt and standard library behind every file it
# runs on, a thousand headers each time; run with the project's own include
# folders only, it writes the same code some thirty times quicker.
function(ledgora_moc_own_includes)
    set(_wrapper "${CMAKE_BINARY_DIR}/ledgora-moc")
    file(GENERATE OUTPUT "${_wrapper}" CONTENT "#!/bin/sh
# moc with the include folders of this source and build tree only.
src='${PROJECT_SOURCE_DIR}'
bin='${PROJECT_BINARY_DIR}'
for arg do
    shift
    case $arg in
        -I\"$src\" | -I\"$src\"/* | -I\"$bin\" | -I\"$bin\"/*) set -- \"$@\" \"$arg\" ;;
        -I*) ;;
        *) set -- \"$@\" \"$arg\" ;;
    esac
done
exec '$<TARGET_FILE:Qt6::moc>' \"$@\"
"
        # CMake 3.25 takes the permissions only after the content.
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    _ledgora_targets_below("${PROJECT_SOURCE_DIR}" _targets)
    foreach(_target IN LISTS _targets)
        get_target_property(_automoc ${_target} AUTOMOC)
        if(_automoc)
            set_property(TARGET ${_target} PROPERTY AUTOMOC_EXECUTABLE "${_wrapper}")
        endif()
    endforeach()
endfunction()
