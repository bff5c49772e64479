# The framework as the test host and the window benchmark use it: VST3 hosting on, no web view of
# their own. One static library for both programs, so that the framework is compiled once for them.
add_library(tarnovela_host_juce STATIC)
target_link_libraries(tarnovela_host_juce
    PRIVATE
        juce::juce_audio_processors
        juce::juce_audio_utils
    PUBLIC
        PkgConfig::TARNOVELA_SYSTEM_CODECS
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)
# The programs that link it are console apps (JUCE_STANDALONE_APPLICATION): its code must be built
# alike. They read the modules' headers with the same definitions and include folders.
target_compile_definitions(tarnovela_host_juce
    PUBLIC
        ${TARNOVELA_JUCE_DEFINITIONS}
        JUCE_PLUGINHOST_VST3=1
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_WEB_BROWSER=0
        JUCE_STANDALONE_APPLICATION=1
    INTERFACE
        $<TARGET_PROPERTY:tarnovela_host_juce,COMPILE_DEFINITIONS>)
target_include_directories(tarnovela_host_juce INTERFACE $<TARGET_PROPERTY:tarnovela_host_juce,INCLUDE_DIRECTORIES>)
