# The plug-in. juce_add_plugin makes "Tarnovela" a static library holding all of the plug-in's code
# and the JUCE modules; the VST3 wrapper target and the tests both link that library.
juce_add_plugin(Tarnovela
    COMPANY_NAME "KORVA"
    PLUGIN_MANUFACTURER_CODE Korv
    PLUGIN_CODE Ktvl
    PRODUCT_NAME "Tarnovela"
    VERSION 1.1.0
    FORMATS VST3
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS TRUE
    VST3_CATEGORIES Fx
    NEEDS_WEB_BROWSER TRUE
    NEEDS_WEBVIEW2 TRUE)

file(GLOB TARNOVELA_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/processor/*.cpp"
    "${CMAKE_SOURCE_DIR}/dsp/*.cpp"
    "${CMAKE_SOURCE_DIR}/presets/*.cpp"
    "${CMAKE_SOURCE_DIR}/editor/*.cpp")

target_sources(Tarnovela PRIVATE ${TARNOVELA_SOURCES})

# Reading the framework's headers is most of what compiling one of the plug-in's own files costs:
# trees that only check the code (the sanitizer trees of scripts/test.sh) parse them once for all of
# them. Not the tree that builds the plug-in: a precompiled header may change what the compiler
# makes of the engine's code, and the plug-in ships as it is tested and measured without one. The
# framework's own sources, built in this target too, set their module options before they include
# those headers, and so do the two files that reach its X11 declarations: they stay out of it.
option(TARNOVELA_PRECOMPILE_FRAMEWORK_HEADERS "Precompile the framework's headers for the plug-in's own files" OFF)
if(TARNOVELA_PRECOMPILE_FRAMEWORK_HEADERS)
    target_precompile_headers(Tarnovela PRIVATE
        "$<$<COMPILE_LANGUAGE:CXX>:<juce_audio_processors/juce_audio_processors.h$<ANGLE-R>>"
        "$<$<COMPILE_LANGUAGE:CXX>:<juce_dsp/juce_dsp.h$<ANGLE-R>>"
        "$<$<COMPILE_LANGUAGE:CXX>:<juce_gui_extra/juce_gui_extra.h$<ANGLE-R>>")
    set_source_files_properties(${TARNOVELA_JUCE_MODULE_SOURCES}
                                "${CMAKE_SOURCE_DIR}/editor/FocusWindowsX11.cpp" "${CMAKE_SOURCE_DIR}/editor/WindowVisibility.cpp"
                                PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endif()
target_include_directories(Tarnovela PUBLIC "${CMAKE_SOURCE_DIR}")

target_compile_definitions(Tarnovela PUBLIC
    ${TARNOVELA_JUCE_DEFINITIONS}
    JUCE_WEB_BROWSER=1
    JUCE_VST3_CAN_REPLACE_VST2=0)

# The engine's vector paths (both channels of a filter at once; vector tanh, exp2, log2): Debian's
# header-only xsimd. Only its headers: Debian's package target also links a library it does not need.
find_path(TARNOVELA_XSIMD_INCLUDE_DIR xsimd/xsimd.hpp REQUIRED)
target_include_directories(Tarnovela SYSTEM PUBLIC "${TARNOVELA_XSIMD_INCLUDE_DIR}")

target_link_libraries(Tarnovela
    PRIVATE
        juce::juce_audio_utils
        juce::juce_dsp
        juce::juce_gui_extra
        PkgConfig::TARNOVELA_SYSTEM_CODECS
    PUBLIC
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)

# The factory presets, compiled into the plug-in by the framework's binary-data builder. The order
# of this list is the order of the embedded set and of the factory presets that the plug-in
# delivers: the manifest first, then the presets. The files are written by
# scripts/make_factory_presets.cpp (see there for how to regenerate them).
juce_add_binary_data(TarnovelaFactoryPresetData
    NAMESPACE FactoryPresetData
    HEADER_NAME FactoryPresetData.h
    SOURCES
    "${CMAKE_SOURCE_DIR}/resources/manifest.json"
    "${CMAKE_SOURCE_DIR}/resources/Init.preset"
    "${CMAKE_SOURCE_DIR}/resources/Start.preset"
    "${CMAKE_SOURCE_DIR}/resources/Bassdrone will shine.preset"
    "${CMAKE_SOURCE_DIR}/resources/Kick Texture.preset"
    "${CMAKE_SOURCE_DIR}/resources/My Favorite HiHat Preset.preset"
    "${CMAKE_SOURCE_DIR}/resources/Noise Accent.preset"
    "${CMAKE_SOURCE_DIR}/resources/Your Percs Need Grit.preset"
    "${CMAKE_SOURCE_DIR}/resources/AM Radio.preset"
    "${CMAKE_SOURCE_DIR}/resources/Bus Polish.preset"
    "${CMAKE_SOURCE_DIR}/resources/Comb Choir.preset"
    "${CMAKE_SOURCE_DIR}/resources/Duck Pump.preset"
    "${CMAKE_SOURCE_DIR}/resources/Dust  Air.preset"
    "${CMAKE_SOURCE_DIR}/resources/Feedback Screamer.preset"
    "${CMAKE_SOURCE_DIR}/resources/Fireside.preset"
    "${CMAKE_SOURCE_DIR}/resources/First Bite.preset"
    "${CMAKE_SOURCE_DIR}/resources/Gate Sixteen.preset"
    "${CMAKE_SOURCE_DIR}/resources/Ghost Shaker.preset"
    "${CMAKE_SOURCE_DIR}/resources/Grain Avalanche.preset"
    "${CMAKE_SOURCE_DIR}/resources/Grain Halo.preset"
    "${CMAKE_SOURCE_DIR}/resources/Half Pump.preset"
    "${CMAKE_SOURCE_DIR}/resources/Hollow Talker.preset"
    "${CMAKE_SOURCE_DIR}/resources/Kick Dub Tail.preset"
    "${CMAKE_SOURCE_DIR}/resources/Loop Duster.preset"
    "${CMAKE_SOURCE_DIR}/resources/Metal Hat.preset"
    "${CMAKE_SOURCE_DIR}/resources/Mosquito Swarm.preset"
    "${CMAKE_SOURCE_DIR}/resources/Open Hat Grit.preset"
    "${CMAKE_SOURCE_DIR}/resources/Pad Undertow.preset"
    "${CMAKE_SOURCE_DIR}/resources/Rumble Decks.preset"
    "${CMAKE_SOURCE_DIR}/resources/Siren Howl.preset"
    "${CMAKE_SOURCE_DIR}/resources/Storm Warning.preset"
    "${CMAKE_SOURCE_DIR}/resources/Sub Growl.preset"
    "${CMAKE_SOURCE_DIR}/resources/Tape Breath.preset"
    "${CMAKE_SOURCE_DIR}/resources/Transient Ducker.preset"
    "${CMAKE_SOURCE_DIR}/resources/Triplet Chop.preset"
    "${CMAKE_SOURCE_DIR}/resources/Vocal Air.preset"
    "${CMAKE_SOURCE_DIR}/resources/Wax Pops.preset"
    "${CMAKE_SOURCE_DIR}/resources/Bit Rot.preset"
    "${CMAKE_SOURCE_DIR}/resources/Boom Tail.preset"
    "${CMAKE_SOURCE_DIR}/resources/Cave In.preset"
    "${CMAKE_SOURCE_DIR}/resources/Cicada Chatter.preset"
    "${CMAKE_SOURCE_DIR}/resources/Clap Room.preset"
    "${CMAKE_SOURCE_DIR}/resources/Drum Glue.preset"
    "${CMAKE_SOURCE_DIR}/resources/Flutter Mix.preset"
    "${CMAKE_SOURCE_DIR}/resources/Gentle Motion.preset"
    "${CMAKE_SOURCE_DIR}/resources/Noise Pump.preset"
    "${CMAKE_SOURCE_DIR}/resources/Pitch Dice.preset"
    "${CMAKE_SOURCE_DIR}/resources/Ride Shimmer.preset"
    "${CMAKE_SOURCE_DIR}/resources/Riser Coil.preset"
    "${CMAKE_SOURCE_DIR}/resources/Snare Fur.preset"
    "${CMAKE_SOURCE_DIR}/resources/Space Echo Duck.preset"
    "${CMAKE_SOURCE_DIR}/resources/Strobe Width.preset"
    "${CMAKE_SOURCE_DIR}/resources/Swing Gate.preset"
    "${CMAKE_SOURCE_DIR}/resources/Telephone Line.preset"
    "${CMAKE_SOURCE_DIR}/resources/Warm Tremolo.preset"
    "${CMAKE_SOURCE_DIR}/resources/Wind Tunnel.preset"
)

target_link_libraries(Tarnovela PRIVATE TarnovelaFactoryPresetData)

# The module stays mapped once a host has loaded it: the wrapper lets go of the host's run loop in
# the host's next dispatch round, after the host may already have unloaded the module.
target_link_options(Tarnovela_VST3 PRIVATE "LINKER:-z,nodelete")

# Writes the files above and measures the presets' sound; built with everything, run by hand.
add_executable(tarnovela_make_factory_presets "${CMAKE_SOURCE_DIR}/scripts/make_factory_presets.cpp")
target_include_directories(tarnovela_make_factory_presets PRIVATE $<TARGET_PROPERTY:Tarnovela,INCLUDE_DIRECTORIES>)
target_compile_definitions(tarnovela_make_factory_presets PRIVATE $<TARGET_PROPERTY:Tarnovela,COMPILE_DEFINITIONS>)
target_link_libraries(tarnovela_make_factory_presets PRIVATE Tarnovela ${CMAKE_DL_LIBS})
