# The Windows release: one zip with kembrix.exe, the manual as HTML (when
# mandoc is there to render it) and as its source, the sysop's notes for
# Windows, and the example BBS with its KEMBRIX.CFG and a scheduled task.
#   cmake --build build-windows --target package
# Everything here is the component "windows"; the Linux install rules stay
# out of the zip.
set(kembrix_zip_root kembrix-${PROJECT_VERSION}-windows-x86_64)
install(TARGETS kembrix kembrix-view RUNTIME DESTINATION . COMPONENT windows)
install(FILES docs/windows.md DESTINATION . RENAME README-Windows.txt COMPONENT windows)
install(FILES LICENSE DESTINATION . RENAME LICENSE.txt COMPONENT windows)
install(FILES ${PROJECT_BINARY_DIR}/kembrix.1 ${PROJECT_BINARY_DIR}/kembrix.5 DESTINATION manual
        COMPONENT windows)
install(FILES docs/kembrix-view.1 DESTINATION manual COMPONENT windows)
find_program(KEMBRIX_MANDOC mandoc)
if(KEMBRIX_MANDOC)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/kembrix.html
                     COMMAND ${KEMBRIX_MANDOC} -T html ${PROJECT_BINARY_DIR}/kembrix.1
                             > ${PROJECT_BINARY_DIR}/kembrix.html
                     DEPENDS ${PROJECT_BINARY_DIR}/kembrix.1 VERBATIM)
  add_custom_target(kembrix_manual_html ALL DEPENDS ${PROJECT_BINARY_DIR}/kembrix.html)
  install(FILES ${PROJECT_BINARY_DIR}/kembrix.html DESTINATION manual COMPONENT windows)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/kembrix-view.html
                     COMMAND ${KEMBRIX_MANDOC} -T html ${CMAKE_CURRENT_SOURCE_DIR}/docs/kembrix-view.1
                             > ${PROJECT_BINARY_DIR}/kembrix-view.html
                     DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/docs/kembrix-view.1 VERBATIM)
  add_custom_target(kembrix_view_manual_html ALL DEPENDS ${PROJECT_BINARY_DIR}/kembrix-view.html)
  install(FILES ${PROJECT_BINARY_DIR}/kembrix-view.html DESTINATION manual COMPONENT windows)
endif()
install(FILES examples/KEMBRIX.CFG examples/windows/kembrix-task.cmd DESTINATION examples
        COMPONENT windows)
install(DIRECTORY examples/drive_c examples/cdrom DESTINATION examples COMPONENT windows
        REGEX "/Display/dirs[^/]*\\.bbs$" EXCLUDE)

set(CPACK_GENERATOR ZIP)
# kembrix.exe without its debugging sections: a tenth of the size.
set(CPACK_STRIP_FILES TRUE)
set(CPACK_PACKAGE_NAME kembrix)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL windows)
set(CPACK_ARCHIVE_WINDOWS_FILE_NAME ${kembrix_zip_root})
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_PACKAGE_FILE_NAME ${kembrix_zip_root})
include(CPack)
