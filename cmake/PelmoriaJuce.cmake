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

# Lets a test or benchmark program use the plug-in's shared code the way the plug-in
# wrappers do: its include paths and definitions, without re-compiling JUCE.
function(pelmoria_link_shared_code target)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:Pelmoria,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:Pelmoria,COMPILE_DEFINITIONS>)
    target_link_libraries(${target} PRIVATE Pelmoria)
endfunction()
