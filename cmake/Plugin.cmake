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
target_include_directories(Tarnovela PUBLIC "${CMAKE_SOURCE_DIR}")

target_compile_definitions(Tarnovela PUBLIC
    ${TARNOVELA_JUCE_DEFINITIONS}
    JUCE_WEB_BROWSER=1
    JUCE_VST3_CAN_REPLACE_VST2=0)

target_link_libraries(Tarnovela
    PRIVATE
        juce::juce_audio_utils
        juce::juce_dsp
        juce::juce_gui_extra
        PkgConfig::TARNOVELA_SYSTEM_CODECS
    PUBLIC
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)
