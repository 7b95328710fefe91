# The cross build's tests run under Wine: a Windows program in a test is
# started through scripts/toolbox win (the toolchain's emulator: a time limit,
# a start Wine lost made again). zentaro_wine_test(<name>) gives a test the
# label "wine", the tests' own prefix in WINEPREFIX and the fixture that makes
# it (tests/wine); it is called in the folder that declares the test.
include_guard(GLOBAL)

set(ZENTARO_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)

function(zentaro_wine_test name)
    set_property(TEST ${name} APPEND PROPERTY LABELS wine)
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "WINEPREFIX=${ZENTARO_WINE_PREFIX}")
    set_property(TEST ${name} APPEND PROPERTY FIXTURES_REQUIRED wine)
endfunction()

# ZENTARO_TEST_WINE_ENV: what a test of a program that links Qt adds to its
# ENVIRONMENT. Wine finds Qt's libraries and the MinGW runtime they were built
# with through WINEPATH, as Wine's drive Z: names them (its own separator is
# ';', which a CTest environment list would split: append it as one string).
# Qt finds its plugins beside its libraries by itself.
function(_zentaro_wine_env out)
    include(ZentaroWindowsDeploy)
    _zentaro_mingw_runtime(runtime)
    set(wine_path "${ZENTARO_QT_WINDOWS_PREFIX}/bin")
    foreach(dll IN LISTS runtime)
        get_filename_component(folder "${dll}" DIRECTORY)
        list(APPEND wine_path "${folder}")
    endforeach()
    list(REMOVE_DUPLICATES wine_path)
    list(TRANSFORM wine_path PREPEND "Z:")
    list(JOIN wine_path "\\;" wine_path)
    set(${out} "WINEPATH=${wine_path}" PARENT_SCOPE)
endfunction()
if(ZENTARO_QT)
    _zentaro_wine_env(ZENTARO_TEST_WINE_ENV)
endif()
