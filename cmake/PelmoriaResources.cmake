# Compiled-in resource tables: the artwork and the factory presets.
#
#   include(PelmoriaResources)
#   pelmoria_add_resource_tables(pelmoria_resources)
#
# builds the host tool resgen (tools/resgen) and creates the static library
# pelmoria_resources (position-independent, as it goes into the plug-in modules) with a
# table of the artwork and one of each style's factory presets, generated at build time
# from the folders under resources/:
#
#   namespace          source files                    header
#   pelmoria::res      resources/images/*.png          PelmoriaRes.h
#   pelmoria::<table>  resources/presets/<table>/*.xml Pelmoria<Table>.h
#
# The styles' tables (beat, grind, mix, pop, shred), their order and their program counts
# are read from the styles table in source/presets/Styles.h, one style a line; a preset
# folder holding another number of documents than its style's programs stops the
# configuration. PelmoriaPresetTables.h lists the preset tables in the styles' order
# (pelmoria::presetTables), PelmoriaResources.h includes every table, and
# PelmoriaResourceHash.h declares the lookup hash pelmoria::resourceNameHash. Linking the
# library puts these headers on the include path: #include "PelmoriaResources.h", or just
# the table needed.
#
# Options:
#   RESOURCE_DIR dir   folder holding images/ and presets/ (default: the project's resources/)
#
# The folders are globbed with CONFIGURE_DEPENDS, so adding or removing a file reconfigures;
# editing one regenerates its table, and resgen rewrites only the generated files whose
# content changes. resgen fails the build when a table's file names give a duplicate
# identifier or two identifiers with the same hash.
#
# When cross-compiling, resgen must run on the build machine: set PELMORIA_RESGEN_EXECUTABLE
# to a resgen built for it.

include_guard(GLOBAL)

# The project folder, seen from this file; kept in the cache so that the function finds it
# from any directory that calls it.
get_filename_component(_pelmoria_project_dir "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(_PELMORIA_RESOURCES_PROJECT_DIR "${_pelmoria_project_dir}" CACHE INTERNAL "")

function(_pelmoria_resgen_target out_var)
    if(PELMORIA_RESGEN_EXECUTABLE)
        if(NOT TARGET pelmoria_resgen)
            add_executable(pelmoria_resgen IMPORTED GLOBAL)
            set_target_properties(pelmoria_resgen PROPERTIES IMPORTED_LOCATION "${PELMORIA_RESGEN_EXECUTABLE}")
        endif()
    elseif(CMAKE_CROSSCOMPILING)
        message(FATAL_ERROR "Cross-compiling: set PELMORIA_RESGEN_EXECUTABLE to a resgen built for the build machine")
    elseif(NOT TARGET pelmoria_resgen)
        set(dir "${_PELMORIA_RESOURCES_PROJECT_DIR}/tools/resgen")
        add_executable(pelmoria_resgen "${dir}/resgen.cpp" "${dir}/ResourceNames.h" "${dir}/PelmoriaResourceHash.h")
        target_compile_features(pelmoria_resgen PRIVATE cxx_std_17)
        set_target_properties(pelmoria_resgen PROPERTIES OUTPUT_NAME resgen)
    endif()

    set(${out_var} pelmoria_resgen PARENT_SCOPE)
endfunction()

# Adds the custom command that generates one table into out_dir; returns its generated
# sources and the stamp file that marks them up to date.
function(_pelmoria_resource_table out_sources out_stamp resgen out_dir namespace header folder suffix data_files)
    file(GLOB inputs CONFIGURE_DEPENDS LIST_DIRECTORIES false "${folder}/*${suffix}")
    list(SORT inputs)
    list(LENGTH inputs count)

    if(count EQUAL 0)
        message(FATAL_ERROR "No *${suffix} files in ${folder} for the resource table ${namespace}")
    endif()

    # resgen reads its inputs from a list file. The list changes only when files are
    # added or removed, and configure_file leaves it untouched otherwise, so that change
    # alone reruns the generator. A list also keeps names with spaces or parentheses
    # away from the shell.
    string(REGEX REPLACE "\\.h$" "" stem "${header}")
    string(REPLACE ";" "\n" lines "${inputs}")
    file(WRITE "${out_dir}/${stem}.inputs.new" "${lines}\n")
    configure_file("${out_dir}/${stem}.inputs.new" "${out_dir}/${stem}.inputs" COPYONLY)

    set(generated "${out_dir}/include/${header}" "${out_dir}/src/${stem}.cpp")
    foreach(i RANGE 1 ${data_files})
        list(APPEND generated "${out_dir}/src/${stem}_data${i}.cpp")
    endforeach()

    # The stamp is the output the build system tracks; the generated files are byproducts,
    # which resgen rewrites only when their content changes. So an edited preset recompiles
    # only the data source that holds it, and the header (with everything including it) is
    # touched only when names or sizes change: with Ninja and with Makefiles alike.
    set(stamp "${out_dir}/${stem}.stamp")

    add_custom_command(
        OUTPUT "${stamp}"
        BYPRODUCTS ${generated}
        COMMAND ${resgen}
                --namespace "${namespace}"
                --header "${header}"
                --header-dir "${out_dir}/include"
                --output-dir "${out_dir}/src"
                --data-files ${data_files}
                --input-list "${out_dir}/${stem}.inputs"
        COMMAND "${CMAKE_COMMAND}" -E touch "${stamp}"
        DEPENDS ${resgen} "${out_dir}/${stem}.inputs" ${inputs}
        COMMENT "Generating resource table ${namespace} from ${count} files"
        VERBATIM)

    set(${out_sources} ${generated} PARENT_SCOPE)
    set(${out_stamp} "${stamp}" PARENT_SCOPE)
endfunction()

# Reads the styles table of source/presets/Styles.h: the styles' resource tables in
# program order, and each one's program count (as <table>_programs).
function(_pelmoria_read_styles tables_var)
    set(header "${_PELMORIA_RESOURCES_PROJECT_DIR}/source/presets/Styles.h")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${header}")

    set(row_regex "^ *{ *\"([a-z]+)\", *\"[^\"]*\", *\"[^\"]*\", *\"[^\"]*\", *PickGroup::[a-z]+, *([0-9]+), *([0-9]+),")
    file(STRINGS "${header}" rows REGEX "${row_regex}")
    file(STRINGS "${header}" declared REGEX "numStyles = [0-9]+;")
    string(REGEX MATCH "[0-9]+" declared "${declared}")
    list(LENGTH rows count)

    if(count EQUAL 0 OR NOT count EQUAL "${declared}")
        message(FATAL_ERROR "${header}: found ${count} rows of the styles table for numStyles = ${declared}; "
                            "the build reads the table one style a line, as "
                            "{ \"table\", \"Name\", \"Label\", \"Tooltip\", PickGroup::x, firstProgram, numPrograms, ... }")
    endif()

    set(tables "")

    foreach(row IN LISTS rows)
        string(REGEX MATCH "${row_regex}" row "${row}")
        list(APPEND tables "${CMAKE_MATCH_1}")
        set(${CMAKE_MATCH_1}_programs "${CMAKE_MATCH_3}" PARENT_SCOPE)
    endforeach()

    set(${tables_var} ${tables} PARENT_SCOPE)
endfunction()

function(pelmoria_add_resource_tables target)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "" "RESOURCE_DIR" "")

    if(ARG_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "pelmoria_add_resource_tables: unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
    endif()

    if(NOT ARG_RESOURCE_DIR)
        set(ARG_RESOURCE_DIR "${_PELMORIA_RESOURCES_PROJECT_DIR}/resources")
    endif()

    get_filename_component(resource_dir "${ARG_RESOURCE_DIR}" ABSOLUTE)
    set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/${target}")
    file(MAKE_DIRECTORY "${out_dir}/include" "${out_dir}/src")

    _pelmoria_resgen_target(resgen)

    # namespace | header | folder under resources | file suffix | data sources
    set(tables "pelmoria::res|PelmoriaRes.h|images|.png|1")
    _pelmoria_read_styles(styles)
    set(preset_includes "")
    set(preset_rows "")

    foreach(style IN LISTS styles)
        string(SUBSTRING "${style}" 0 1 initial)
        string(SUBSTRING "${style}" 1 -1 rest)
        string(TOUPPER "${initial}" initial)
        set(header "Pelmoria${initial}${rest}.h")
        list(APPEND tables "pelmoria::${style}|${header}|presets/${style}|.xml|1")

        file(GLOB documents LIST_DIRECTORIES false "${resource_dir}/presets/${style}/*.xml")
        list(LENGTH documents count)

        if(NOT count EQUAL "${${style}_programs}")
            message(FATAL_ERROR "${resource_dir}/presets/${style} holds ${count} presets, but the styles table in "
                                "source/presets/Styles.h gives the style ${${style}_programs} programs")
        endif()

        string(APPEND preset_includes "#include \"${header}\"\n")
        string(APPEND preset_rows "    { \"${style}\", ${style}::namedResourceList, ${style}::namedResourceListSize, "
                                  "${style}::getNamedResource, ${style}::getNamedResourceOriginalFilename },\n")
    endforeach()

    list(LENGTH styles style_count)

    set(sources "")
    set(stamps "")
    set(includes "")

    foreach(table IN LISTS tables)
        string(REPLACE "|" ";" fields "${table}")
        list(GET fields 0 namespace)
        list(GET fields 1 header)
        list(GET fields 2 folder)
        list(GET fields 3 suffix)
        list(GET fields 4 data_files)

        _pelmoria_resource_table(table_sources table_stamp ${resgen} "${out_dir}" "${namespace}" "${header}"
                                 "${resource_dir}/${folder}" "${suffix}" ${data_files})
        list(APPEND sources ${table_sources})
        list(APPEND stamps "${table_stamp}")
        string(APPEND includes "#include \"${header}\"\n")
    endforeach()

    configure_file("${_PELMORIA_RESOURCES_PROJECT_DIR}/tools/resgen/PelmoriaResourceHash.h"
                   "${out_dir}/include/PelmoriaResourceHash.h" COPYONLY)

    file(WRITE "${out_dir}/PelmoriaPresetTables.h.new"
         "// The factory presets' tables in the order of the styles in source/presets/Styles.h.\n"
         "// Written by the build (cmake/PelmoriaResources.cmake).\n\n"
         "#pragma once\n\n"
         "${preset_includes}\n"
         "#include <array>\n\n"
         "namespace pelmoria\n{\n"
         "struct PresetTable\n{\n"
         "    const char* name; // the style's table, as Styles.h names it\n"
         "    const char* const* identifiers;\n"
         "    int size;\n"
         "    const char* (*lookup) (const char*, int&);\n"
         "    const char* (*originalName) (const char*);\n"
         "};\n\n"
         "inline constexpr std::array<PresetTable, ${style_count}> presetTables { {\n"
         "${preset_rows}"
         "} };\n"
         "} // namespace pelmoria\n")
    configure_file("${out_dir}/PelmoriaPresetTables.h.new" "${out_dir}/include/PelmoriaPresetTables.h" COPYONLY)

    file(WRITE "${out_dir}/PelmoriaResources.h.new"
         "// All compiled-in resource tables. Written by the build (cmake/PelmoriaResources.cmake).\n\n"
         "#pragma once\n\n"
         "#include \"PelmoriaResourceHash.h\"\n"
         "${includes}"
         "#include \"PelmoriaPresetTables.h\"\n")
    configure_file("${out_dir}/PelmoriaResources.h.new" "${out_dir}/include/PelmoriaResources.h" COPYONLY)

    # Generating in a target of its own makes every table exist before any of it compiles.
    add_custom_target(${target}_generate DEPENDS ${stamps})

    add_library(${target} STATIC ${sources} "${out_dir}/include/PelmoriaResources.h"
                "${out_dir}/include/PelmoriaResourceHash.h" "${out_dir}/include/PelmoriaPresetTables.h")
    target_include_directories(${target} PUBLIC "${out_dir}/include")
    target_compile_features(${target} PUBLIC cxx_std_17)
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    add_dependencies(${target} ${target}_generate)
endfunction()
