# JUCE comes from the source tree that scripts/setup.sh prepares (Debian's patched 8.0.6 sources).
set(TARNOVELA_JUCE_DIR "${CMAKE_SOURCE_DIR}/.deps/juce" CACHE PATH "Prepared JUCE source tree")

if(NOT EXISTS "${TARNOVELA_JUCE_DIR}/CMakeLists.txt")
    message(FATAL_ERROR "JUCE not found at ${TARNOVELA_JUCE_DIR}: run scripts/setup.sh first")
endif()

add_subdirectory("${TARNOVELA_JUCE_DIR}" "${CMAKE_BINARY_DIR}/juce" EXCLUDE_FROM_ALL)

# The Debian sources ship without the bundled codecs and curl: link the system libraries instead.
set(TARNOVELA_JUCE_DEFINITIONS
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_INCLUDE_ZLIB_CODE=0
    JUCE_INCLUDE_PNGLIB_CODE=0
    JUCE_INCLUDE_JPEGLIB_CODE=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1)

find_package(PkgConfig REQUIRED)
pkg_check_modules(TARNOVELA_SYSTEM_CODECS REQUIRED IMPORTED_TARGET zlib libpng libjpeg)

# The framework's own sources: one or a few files per module, each including its module whole.
file(GLOB TARNOVELA_JUCE_MODULE_SOURCES "${TARNOVELA_JUCE_DIR}/modules/*/*.cpp")

# Trees that check the code rather than ship it (the sanitizer trees of scripts/test.sh) compile the
# framework's own sources with options of their own: lighter optimisation there halves what the
# framework costs to compile, while the plug-in's code, which the tests run hot, keeps its own. The
# modules that draw and talk to devices, which the unit tests hardly run, can take lighter options
# still (they come after the first ones, so they win where both set the same).
set(TARNOVELA_JUCE_COMPILE_OPTIONS "" CACHE STRING "Extra compile options for the framework's sources")
set(TARNOVELA_JUCE_WINDOW_COMPILE_OPTIONS "" CACHE STRING
    "Extra compile options for the framework's graphics, GUI and audio-device sources")
foreach(source IN LISTS TARNOVELA_JUCE_MODULE_SOURCES)
    set(options ${TARNOVELA_JUCE_COMPILE_OPTIONS})
    if(source MATCHES "/modules/juce_(graphics|gui_basics|gui_extra|audio_devices|audio_utils)/")
        list(APPEND options ${TARNOVELA_JUCE_WINDOW_COMPILE_OPTIONS})
    endif()
    if(options)
        set_source_files_properties("${source}" PROPERTIES COMPILE_OPTIONS "${options}")
    endif()
endforeach()
