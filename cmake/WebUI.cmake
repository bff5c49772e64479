# The plug-in window's page: esbuild bundles WebUI/src into bundle.js (the framework's web-side
# library comes from the JUCE tree in use), and the three files become the web-UI resource set.
# scripts/setup.sh installs the pinned npm packages into WebUI/node_modules.
find_program(TARNOVELA_NODE node REQUIRED)

set(TARNOVELA_WEBUI_DIR "${CMAKE_SOURCE_DIR}/WebUI")
set(TARNOVELA_WEBUI_OUT "${CMAKE_BINARY_DIR}/webui")
if(NOT EXISTS "${TARNOVELA_WEBUI_DIR}/node_modules/esbuild")
    message(FATAL_ERROR "esbuild not installed in WebUI/node_modules: run scripts/setup.sh first")
endif()

file(GLOB_RECURSE TARNOVELA_WEBUI_SOURCES CONFIGURE_DEPENDS "${TARNOVELA_WEBUI_DIR}/src/*.js")
set(TARNOVELA_JUCE_WEB_LIBRARY "${TARNOVELA_JUCE_DIR}/modules/juce_gui_extra/native/javascript")

# The output folder also gets copies of the two fixed files, so that it holds the whole page as the
# plug-in serves it (the page tests load it from there).
add_custom_command(
    OUTPUT "${TARNOVELA_WEBUI_OUT}/bundle.js" "${TARNOVELA_WEBUI_OUT}/index.html" "${TARNOVELA_WEBUI_OUT}/korva-logo.svg"
    COMMAND "${TARNOVELA_NODE}" "${TARNOVELA_WEBUI_DIR}/build.mjs"
            --juce "${TARNOVELA_JUCE_DIR}" --out "${TARNOVELA_WEBUI_OUT}"
    COMMAND "${CMAKE_COMMAND}" -E copy "${TARNOVELA_WEBUI_DIR}/index.html" "${TARNOVELA_WEBUI_DIR}/korva-logo.svg"
            "${TARNOVELA_WEBUI_OUT}"
    DEPENDS ${TARNOVELA_WEBUI_SOURCES} "${TARNOVELA_WEBUI_DIR}/build.mjs"
            "${TARNOVELA_WEBUI_DIR}/index.html" "${TARNOVELA_WEBUI_DIR}/korva-logo.svg"
            "${TARNOVELA_WEBUI_DIR}/package-lock.json"
            "${TARNOVELA_JUCE_WEB_LIBRARY}/index.js" "${TARNOVELA_JUCE_WEB_LIBRARY}/check_native_interop.js"
    COMMENT "Bundling the page"
    VERBATIM)
add_custom_target(TarnovelaWebUiBundle DEPENDS "${TARNOVELA_WEBUI_OUT}/bundle.js")

# Order and names are the resource set's: index_html, bundle_js, korvalogo_svg.
juce_add_binary_data(TarnovelaWebUiData
    NAMESPACE BinaryData
    HEADER_NAME BinaryData.h
    SOURCES
    "${TARNOVELA_WEBUI_DIR}/index.html"
    "${TARNOVELA_WEBUI_OUT}/bundle.js"
    "${TARNOVELA_WEBUI_DIR}/korva-logo.svg")
add_dependencies(TarnovelaWebUiData TarnovelaWebUiBundle)
