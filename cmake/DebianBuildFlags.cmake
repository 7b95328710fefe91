# Toolchain file of the "deb" preset: the compilers of the host with the flags
# Debian builds its packages with, all hardening on (dpkg-buildflags), so that
# the package's programs are built as a Debian package's would be.
find_program(ZENTARO_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
function(zentaro_debian_flags out)
    set(value "")
    foreach(kind IN LISTS ARGN)
        execute_process(
            COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                ${ZENTARO_DPKG_BUILDFLAGS} --get ${kind}
            OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
        string(APPEND value " ${flags}")
    endforeach()
    string(STRIP "${value}" value)
    set(${out} "${value}" PARENT_SCOPE)
endfunction()
zentaro_debian_flags(CMAKE_C_FLAGS_INIT CFLAGS CPPFLAGS)
zentaro_debian_flags(CMAKE_CXX_FLAGS_INIT CXXFLAGS CPPFLAGS)
zentaro_debian_flags(CMAKE_EXE_LINKER_FLAGS_INIT LDFLAGS)
zentaro_debian_flags(CMAKE_MODULE_LINKER_FLAGS_INIT LDFLAGS)
zentaro_debian_flags(CMAKE_SHARED_LINKER_FLAGS_INIT LDFLAGS)
