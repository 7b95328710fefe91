# Run by cpack after the installer is made (CPACK_POST_BUILD_SCRIPTS): a copy
# in CPACK_ZENTARO_DIST, where the project's packages are collected, unless it
# is empty.
if(CPACK_ZENTARO_DIST)
    file(MAKE_DIRECTORY ${CPACK_ZENTARO_DIST})
    foreach(package IN LISTS CPACK_PACKAGE_FILES)
        file(COPY_FILE ${package} ${CPACK_ZENTARO_DIST}/${CPACK_PACKAGE_FILE_NAME}.exe)
        message(STATUS "Copied to ${CPACK_ZENTARO_DIST}/${CPACK_PACKAGE_FILE_NAME}.exe")
    endforeach()
endif()
