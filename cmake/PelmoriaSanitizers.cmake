# AddressSanitizer and UndefinedBehaviorSanitizer for Pelmoria's own code.
#
#   cmake -DPELMORIA_SANITIZERS="address;undefined" ...
#
# instruments only the sources under the project folder (the processor, the render
# tool's host code, the tests), not the JUCE modules compiled into the same targets:
# an instrumented framework takes about 25 minutes to build on two cores and finds faults
# in the framework, not in ours. Every program and plug-in module is linked with the
# sanitizer runtimes, so a fault in our code anywhere (in the modules loaded through
# JUCE's hosting as well) stops the test that hit it. Uninstrumented sources compile with
# the very same options as in an ordinary Release tree, so ccache serves them from there;
# instrumented ones with those options (a file's own, such as -mavx2, included) plus the
# sanitizers', so the code under test is the code users run.

set(PELMORIA_SANITIZERS "" CACHE STRING "Sanitizers for Pelmoria's own sources, e.g. address;undefined (empty: none)")

if(PELMORIA_SANITIZERS)
    list(JOIN PELMORIA_SANITIZERS "," _pelmoria_sanitizer_list)
    set(PELMORIA_SANITIZER_COMPILE_OPTIONS
        -fsanitize=${_pelmoria_sanitizer_list} -fno-sanitize-recover=all -fno-omit-frame-pointer -g)
    set(PELMORIA_SANITIZER_LINK_OPTIONS -fsanitize=${_pelmoria_sanitizer_list})
    message(STATUS "Pelmoria's own sources are built with -fsanitize=${_pelmoria_sanitizer_list}")
endif()

# ThreadSanitizer must see every access, the framework's included, or it reports races
# that are not there: with PELMORIA_SANITIZE_EVERYTHING the options apply to every source
# of every target (scripts/tsan.sh).
option(PELMORIA_SANITIZE_EVERYTHING "Instrument the JUCE modules too, not only Pelmoria's own sources" OFF)

if(PELMORIA_SANITIZERS AND PELMORIA_SANITIZE_EVERYTHING)
    add_compile_options(${PELMORIA_SANITIZER_COMPILE_OPTIONS})
    add_link_options(${PELMORIA_SANITIZER_LINK_OPTIONS})
    message(STATUS "Every source is built with -fsanitize=${_pelmoria_sanitizer_list}")
endif()

# Instruments the target's sources that belong to the project (not generated ones, not the
# framework's), and links programs and modules with the sanitizer runtimes.
function(pelmoria_sanitize target)
    if(NOT PELMORIA_SANITIZERS)
        return()
    endif()

    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(own "")

    foreach(source IN LISTS sources)
        get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${source_dir}")

        if(path MATCHES "^${PROJECT_SOURCE_DIR}/" AND NOT path MATCHES "^${PROJECT_BINARY_DIR}/"
           AND path MATCHES "\\.(cpp|cc|cxx|c)$")
            list(APPEND own "${path}")
        endif()
    endforeach()

    # Added to what a source sets for itself (AntialiasedCurveWide.cpp's -mavx2), so that
    # every file compiles as in a Release tree plus the sanitizers; once, should two
    # targets of one folder share a source.
    foreach(path IN LISTS own)
        get_source_file_property(options "${path}" TARGET_DIRECTORY ${target} COMPILE_OPTIONS)

        if(NOT options)
            set(options "")
        endif()

        foreach(option IN LISTS PELMORIA_SANITIZER_COMPILE_OPTIONS)
            if(NOT option IN_LIST options)
                list(APPEND options "${option}")
            endif()
        endforeach()

        set_source_files_properties("${path}" TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS "${options}")
    endforeach()

    get_target_property(type ${target} TYPE)

    if(type MATCHES "EXECUTABLE|MODULE_LIBRARY|SHARED_LIBRARY")
        target_link_options(${target} PRIVATE ${PELMORIA_SANITIZER_LINK_OPTIONS})
    endif()
endfunction()
