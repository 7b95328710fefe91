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
