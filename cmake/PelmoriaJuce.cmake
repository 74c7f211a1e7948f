# Finds JUCE: the installed package by default, or a source checkout named by
# PELMORIA_JUCE_DIR. Debian's package builds against the system's codec libraries,
# so a program that links JUCE through a static library of ours needs FLAC, Vorbis,
# Ogg, PNG, JPEG and zlib linked explicitly.

if(PELMORIA_JUCE_DIR)
    add_subdirectory("${PELMORIA_JUCE_DIR}" "${CMAKE_BINARY_DIR}/juce" EXCLUDE_FROM_ALL)
    set(PELMORIA_SYSTEM_JUCE OFF)
else()
    find_package(JUCE CONFIG REQUIRED)
    set(PELMORIA_SYSTEM_JUCE ON)
endif()

find_package(PkgConfig REQUIRED)

# Libraries the audio-format module expects from the system when JUCE comes from the
# distribution rather than from its own bundled copies.
add_library(pelmoria_codec_libs INTERFACE)
if(PELMORIA_SYSTEM_JUCE)
    pkg_check_modules(PELMORIA_CODECS REQUIRED IMPORTED_TARGET
        flac vorbis vorbisenc vorbisfile ogg libpng libjpeg zlib)
    target_link_libraries(pelmoria_codec_libs INTERFACE PkgConfig::PELMORIA_CODECS)
endif()

# Warnings for our own code: JUCE's recommended set, which its own headers pass cleanly.
add_library(pelmoria_warnings INTERFACE)
target_link_libraries(pelmoria_warnings INTERFACE juce::juce_recommended_warning_flags)

# How every target of ours compiles the framework: the plug-in, the libraries, the tools,
# the tests and the benchmarks all link this.
add_library(pelmoria_juce_config INTERFACE)
target_compile_definitions(pelmoria_juce_config INTERFACE
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    # Audio files (reference files, the render tool's input) are read with the framework's
    # own codecs: WAV, AIFF, FLAC and Ogg Vorbis.
    JUCE_USE_MP3AUDIOFORMAT=0)
target_link_libraries(pelmoria_juce_config INTERFACE juce::juce_recommended_config_flags)

# A library of our own is one folder under source/ (the plug-in's) or tools/ (the tools')
# with a CMakeLists.txt of its own: a static library that compiles none of the framework
# itself. Its files are included by their path below that top folder ("core/dsp/Biquad.h",
# "toolkit/TestSignal.h"). It takes the include folders and definitions of the one JUCE
# module it needs, and whoever links it brings the modules, compiled once, with the same
# settings. It includes only its own folder, the folders of the libraries it links and the
# JUCE modules they name (scripts/check-doors.sh, run by ctest as "doors").
# Usage, in the library's folder: pelmoria_add_library(TARGET JUCE_MODULE SOURCES...)
function(pelmoria_add_library target module)
    file(RELATIVE_PATH path "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
    string(REGEX REPLACE "/.*" "" root "${path}")
    add_library(${target} STATIC ${ARGN})
    target_include_directories(${target}
        PUBLIC
            "${PROJECT_SOURCE_DIR}/${root}"
            $<TARGET_PROPERTY:juce::${module},INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target}
        PUBLIC
            $<TARGET_PROPERTY:juce::${module},INTERFACE_COMPILE_DEFINITIONS>
            $<TARGET_PROPERTY:juce::juce_core,INTERFACE_COMPILE_DEFINITIONS>
            JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1)
    target_link_libraries(${target}
        PRIVATE
            pelmoria_warnings
        PUBLIC
            pelmoria_juce_config)
    set_target_properties(${target} PROPERTIES PELMORIA_JUCE_MODULE ${module} PELMORIA_LIBRARY_ROOT ${root})
    set_property(GLOBAL APPEND PROPERTY PELMORIA_LIBRARIES ${target})
endfunction()

# The folders a library may include, as its includes name them (below source/ or tools/):
# its own, and those of every library it links, directly or through another; and the JUCE
# modules any of them names.
function(_pelmoria_library_reach target folders_var modules_var)
    get_property(libraries GLOBAL PROPERTY PELMORIA_LIBRARIES)
    get_target_property(dir ${target} SOURCE_DIR)
    get_target_property(root ${target} PELMORIA_LIBRARY_ROOT)
    file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}/${root}" "${dir}")
    get_target_property(module ${target} PELMORIA_JUCE_MODULE)
    set(folders ${folder})
    set(modules juce_core ${module})
    get_target_property(links ${target} LINK_LIBRARIES)

    foreach(link IN LISTS links)
        if(link IN_LIST libraries)
            _pelmoria_library_reach(${link} more_folders more_modules)
            list(APPEND folders ${more_folders})
            list(APPEND modules ${more_modules})
        endif()
    endforeach()

    list(REMOVE_DUPLICATES folders)
    list(REMOVE_DUPLICATES modules)
    set(${folders_var} ${folders} PARENT_SCOPE)
    set(${modules_var} ${modules} PARENT_SCOPE)
endfunction()

# Writes what scripts/check-doors.sh checks: a line per library, "TARGET FILE FOLDER
# FOLDERS IT MAY INCLUDE | JUCE MODULES IT MAY INCLUDE", its own folder named from the top
# of the project ("source/core/dsp", "tools/toolkit").
function(pelmoria_write_doors file)
    get_property(libraries GLOBAL PROPERTY PELMORIA_LIBRARIES)
    set(lines "")

    foreach(library IN LISTS libraries)
        _pelmoria_library_reach(${library} folders modules)
        get_target_property(root ${library} PELMORIA_LIBRARY_ROOT)
        list(POP_FRONT folders own)
        list(PREPEND folders "${root}/${own}")
        list(JOIN folders " " folders)
        list(JOIN modules " " modules)
        string(APPEND lines "${library} $<TARGET_FILE:${library}> ${folders} | ${modules}\n")
    endforeach()

    file(GENERATE OUTPUT "${file}" CONTENT "${lines}")
endfunction()

# Lets a test or benchmark program use the plug-in's shared code the way the plug-in
# wrappers do: its include paths and definitions, without re-compiling JUCE.
function(pelmoria_link_shared_code target)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:Pelmoria,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:Pelmoria,COMPILE_DEFINITIONS>)
    target_link_libraries(${target} PRIVATE Pelmoria)
    pelmoria_use_patched_host(${target})
endfunction()

# JUCE 7.0.5's plug-in wrappers trust sizes they read from a saved state: the VST3 wrapper
# the size of its private section at the end of a component state (a damaged one makes it
# read far outside the chunk), the LV2 wrapper the decoded size at the head of its base64
# text (a damaged one makes it allocate any amount, or throw). The wrappers are built from
# a copy of the installed module with cmake/juce-7.0.5-plugin-client-state-bounds.patch
# applied at configure time; the installed JUCE stays untouched. The same patch changes the
# LV2 wrapper's bypass: it sets the bypass parameter from the host's `enabled` port with the
# first block and whenever the port changes, rather than with every block, so the parameter
# can also be set on its own (as from jalv's controls). The same copy carries
# cmake/juce-7.0.5-plugin-client-program-edits.patch: a program the host selects through the
# VST3 controller's program parameter is passed on to the host as edits at once, on the
# host's thread, so the host's view of every parameter follows the program. And it carries
# cmake/juce-7.0.5-plugin-client-lv2-description.patch: the LV2 presets store their program
# under a property of the plug-in's own, which the manifest now describes (a label and a
# range), and the plug-in says it is a doap:Project, as its maintainer and release imply, so
# that validators (lv2_validate) accept the presets and the plug-in. A JUCE checkout named by
# PELMORIA_JUCE_DIR is patched the same way when the patch applies to it, and built as it
# is otherwise (with a warning).
option(PELMORIA_PATCH_JUCE_PLUGIN_CLIENT "Build the plug-in wrappers from a copy of JUCE's module with Pelmoria's state bounds checks, LV2 bypass port handling, VST3 program edits and LV2 description" ON)

# Copies a JUCE module folder into `patched` with patches applied (`patch_names`, a list,
# in order). The copy is patched in a
# staging folder first and only files whose content differs are copied over, so that
# re-configuring rebuilds nothing. Sets `result_var` to TRUE when the patched copy is there;
# a patch that does not apply stops the configuration for the installed JUCE, and is left
# out with a warning (`what` names what is then built unpatched) for a JUCE checkout.
function(_pelmoria_patched_module_copy module_dir patch_names patched what result_var)
    set(${result_var} FALSE PARENT_SCOPE)

    set(staging "${CMAKE_BINARY_DIR}/juce-patch-staging")
    file(REMOVE_RECURSE "${staging}")
    file(COPY "${module_dir}" DESTINATION "${staging}")

    find_program(PELMORIA_PATCH_EXECUTABLE patch REQUIRED)

    foreach(patch_name IN LISTS patch_names)
        set(patch_file "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${patch_name}")
        set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${patch_file}")

        execute_process(
            COMMAND "${PELMORIA_PATCH_EXECUTABLE}" -p1 --forward --batch --silent -i "${patch_file}"
            WORKING_DIRECTORY "${staging}"
            RESULT_VARIABLE result
            OUTPUT_VARIABLE output
            ERROR_VARIABLE output)

        if(NOT result EQUAL 0)
            file(REMOVE_RECURSE "${staging}")
            set(message "cmake/${patch_name} does not apply to ${module_dir}:\n${output}")

            if(PELMORIA_SYSTEM_JUCE)
                message(FATAL_ERROR "${message}")
            endif()

            message(WARNING "${message}\nBuilding ${what} from the unpatched checkout.")
            return()
        endif()
    endforeach()

    file(GLOB_RECURSE staged RELATIVE "${staging}" "${staging}/*")

    foreach(file IN LISTS staged)
        configure_file("${staging}/${file}" "${patched}/${file}" COPYONLY)
    endforeach()

    file(REMOVE_RECURSE "${staging}")
    set(${result_var} TRUE PARENT_SCOPE)
endfunction()

function(_pelmoria_patch_plugin_client)
    get_target_property(sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
    list(FILTER sources INCLUDE REGEX "/juce_audio_plugin_client_VST3\\.cpp$")
    list(GET sources 0 vst3_source)
    get_filename_component(module_dir "${vst3_source}" DIRECTORY)

    set(patched "${CMAKE_BINARY_DIR}/juce-patched")
    _pelmoria_patched_module_copy("${module_dir}"
        "juce-7.0.5-plugin-client-state-bounds.patch;juce-7.0.5-plugin-client-program-edits.patch;juce-7.0.5-plugin-client-lv2-description.patch"
        "${patched}"
        "the plug-in wrappers" applied)

    if(NOT applied)
        return()
    endif()

    foreach(kind VST3 LV2 Standalone Unity VST AU AUv3 AAX)
        if(TARGET juce_audio_plugin_client_${kind})
            get_target_property(kind_sources juce_audio_plugin_client_${kind} INTERFACE_SOURCES)
            list(TRANSFORM kind_sources REPLACE "^${module_dir}/" "${patched}/juce_audio_plugin_client/")
            set_target_properties(juce_audio_plugin_client_${kind} PROPERTIES INTERFACE_SOURCES "${kind_sources}")
        endif()
    endforeach()

    set_property(GLOBAL PROPERTY PELMORIA_PATCHED_JUCE_MODULES "${patched}")
    message(STATUS "Plug-in wrappers built from ${patched}/juce_audio_plugin_client (state bounds checks, LV2 bypass port, program edits, LV2 description)")
endfunction()

# Makes the plug-in's wrapper targets (created by juce_add_plugin) find every header of the
# module in the patched copy too: a header reached both from the copy and from the
# original would be compiled twice into one translation unit.
function(pelmoria_use_patched_plugin_client target)
    get_property(patched GLOBAL PROPERTY PELMORIA_PATCHED_JUCE_MODULES)

    if(NOT patched)
        return()
    endif()

    foreach(kind VST3 LV2 Standalone Unity VST AU AUv3 AAX)
        if(TARGET ${target}_${kind})
            target_include_directories(${target}_${kind} BEFORE PRIVATE "${patched}")
        endif()
    endforeach()
endfunction()

# pelmoria_use_patched_host is defined below; the plug-in and its wrappers use both copies.

if(PELMORIA_PATCH_JUCE_PLUGIN_CLIENT)
    _pelmoria_patch_plugin_client()
endif()

# JUCE 7.0.5's LV2 host always loads every bundle in ~/.lv2, /usr/lib/lv2 and
# /usr/local/lib/lv2 when it starts, whatever search path it is given later: what else is
# installed on the machine changes what the host tools and tests see. With
# cmake/juce-7.0.5-lv2-host-path.patch it reads LV2_PATH first, as every lilv host does,
# and then loads only the bundles on that path. The plug-in itself hosts nothing, so only
# the hosting code changes. Built from a copy of the module, like the wrappers above.
option(PELMORIA_PATCH_JUCE_LV2_HOST "Build JUCE's LV2 host from a copy that honours LV2_PATH" ON)

# Builds a module target's sources from a patched copy of its folder, in a folder of its
# own (`folder_name` under the build tree): only that module is to be found there. Sets
# `result_var` to the folder, or to "" when the patches were left out.
function(_pelmoria_build_module_from_patched_copy module patch_names folder_name what result_var)
    set(${result_var} "" PARENT_SCOPE)
    get_target_property(sources ${module} INTERFACE_SOURCES)
    set(main_sources ${sources})
    list(FILTER main_sources INCLUDE REGEX "/${module}\\.cpp$")
    list(GET main_sources 0 main_source)
    get_filename_component(module_dir "${main_source}" DIRECTORY)

    set(patched "${CMAKE_BINARY_DIR}/${folder_name}")
    _pelmoria_patched_module_copy("${module_dir}" "${patch_names}" "${patched}" "${what}" applied)

    if(NOT applied)
        return()
    endif()

    list(TRANSFORM sources REPLACE "^${module_dir}/" "${patched}/${module}/")
    set_target_properties(${module} PROPERTIES INTERFACE_SOURCES "${sources}")
    set(${result_var} "${patched}" PARENT_SCOPE)
endfunction()

function(_pelmoria_patch_lv2_host)
    _pelmoria_build_module_from_patched_copy(juce_audio_processors juce-7.0.5-lv2-host-path.patch juce-patched-host
        "JUCE's LV2 host" patched)

    if(patched)
        set_property(GLOBAL PROPERTY PELMORIA_PATCHED_JUCE_HOST "${patched}")
        message(STATUS "JUCE's LV2 host built from ${patched}/juce_audio_processors (reads LV2_PATH)")
    endif()
endfunction()

if(PELMORIA_PATCH_JUCE_LV2_HOST)
    _pelmoria_patch_lv2_host()
endif()

# JUCE 7.0.5's EdgeTable copies part of a line into its scratch line with memcpy over
# ranges that can overlap by one int (cmake/juce-7.0.5-graphics-edge-table-overlap.patch has
# the details). It happens when an image is drawn under a clip of many rectangles, as the
# editor's background is under the preset card; the copy is harmless with glibc's memcpy,
# but it is undefined and AddressSanitizer stops there. juce_graphics is built from a copy
# with memmove in its place. No file of the module or of those it depends on includes the
# module by its own name, so every target compiles the copy's juce_graphics.cpp and may
# still reach the installed headers, which are the same.
option(PELMORIA_PATCH_JUCE_GRAPHICS "Build juce_graphics from a copy whose EdgeTable copies overlapping lines with memmove" ON)

function(_pelmoria_patch_graphics)
    _pelmoria_build_module_from_patched_copy(juce_graphics juce-7.0.5-graphics-edge-table-overlap.patch
        juce-patched-graphics "juce_graphics" patched)

    if(patched)
        message(STATUS "juce_graphics built from ${patched}/juce_graphics (EdgeTable overlap)")
    endif()
endfunction()

if(PELMORIA_PATCH_JUCE_GRAPHICS)
    _pelmoria_patch_graphics()
endif()

# A target that compiles juce_audio_processors (the plug-in, the host library and whatever
# links them) finds every header of the module in the patched copy first: one header
# reached by two paths would be compiled twice into one unit.
function(pelmoria_use_patched_host target)
    get_property(patched GLOBAL PROPERTY PELMORIA_PATCHED_JUCE_HOST)

    if(patched)
        target_include_directories(${target} BEFORE PRIVATE "${patched}")
    endif()
endfunction()
