# The tools that draw the SVGs at build time (tools/svg2png.cpp, svg2ico.cpp):
# built with the rest natively; in a cross build for the build machine, with its
# own compiler and Qt. Sets, for the pictures' library (src/assets) and the
# installed pictures (assets/):
#   zentaro_svg2png, zentaro_svg2ico   the tools' paths, for custom commands
#   zentaro_draw_tools                 the targets that make them
include_guard(GLOBAL)

if(CMAKE_CROSSCOMPILING)
    include(ExternalProject)
    set(host_tools ${CMAKE_BINARY_DIR}/host-tools)
    ExternalProject_Add(zentaro_host_tools
        SOURCE_DIR ${PROJECT_SOURCE_DIR}/tools
        BINARY_DIR ${host_tools}
        CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release
            -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}
        INSTALL_COMMAND ""
        BUILD_BYPRODUCTS ${host_tools}/zentaro_svg2png ${host_tools}/zentaro_svg2ico)
    set(zentaro_svg2png ${host_tools}/zentaro_svg2png)
    set(zentaro_svg2ico ${host_tools}/zentaro_svg2ico)
    set(zentaro_draw_tools zentaro_host_tools)
else()
    foreach(tool svg2png svg2ico)
        add_executable(zentaro_${tool} ${PROJECT_SOURCE_DIR}/tools/${tool}.cpp)
        target_link_libraries(zentaro_${tool} PRIVATE Qt6::Gui Qt6::Svg)
        set_target_properties(zentaro_${tool} PROPERTIES
            RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
        # A build tool that only asks Qt to draw: in a sanitizer build it is built
        # without the sanitizer, which would stop the build at Qt's own thread pool
        # (the tests run with the suppressions; a build step does not).
        target_compile_options(zentaro_${tool} PRIVATE -fno-sanitize=all)
        target_link_options(zentaro_${tool} PRIVATE -fno-sanitize=all)
    endforeach()
    set(zentaro_svg2png $<TARGET_FILE:zentaro_svg2png>)
    set(zentaro_svg2ico $<TARGET_FILE:zentaro_svg2ico>)
    set(zentaro_draw_tools zentaro_svg2png zentaro_svg2ico)
endif()
