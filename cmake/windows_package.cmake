# The Windows release: one zip a sysop unpacks, with the program, the
# manual as HTML, a plain-text README, the licence and the example BBS with
# its KEMBRIX.CFG and the scheduled task. Every text file in it ends its
# lines with CR LF.
#   cmake --build build-windows --target kembrix package
# writes build-windows/kembrix-VERSION-windows-ARCH.zip (ARCH x86_64 or
# i686). Everything here is the component "windows"; the Linux install
# rules stay out of the zip. docs/windows.md lists the zip's files, and
# .ci/windows checks the zip against that list.
set(kembrix_windows_arch ${CMAKE_SYSTEM_PROCESSOR})
set(kembrix_zip_root kembrix-${PROJECT_VERSION}-windows-${kembrix_windows_arch})
set(kembrix_windows_stage ${PROJECT_BINARY_DIR}/windows-package)

# A program of the zip, at its top.
function(kembrix_windows_program target)
  install(TARGETS ${target} RUNTIME DESTINATION . COMPONENT windows)
endfunction()

# A text file of the zip, its lines ended by CR LF: SOURCE (relative to the
# sources or absolute) into the zip's folder DESTINATION, named NAME (by
# default the source's own name).
set_property(GLOBAL PROPERTY kembrix_windows_texts "")
function(kembrix_windows_text source destination)
  set(name ${ARGV2})
  if(NOT name)
    get_filename_component(name ${source} NAME)
  endif()
  get_filename_component(source ${source} ABSOLUTE BASE_DIR ${PROJECT_SOURCE_DIR})
  set(output ${kembrix_windows_stage}/${destination}/${name})
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${source} -DOUTPUT=${output}
            -P ${PROJECT_SOURCE_DIR}/cmake/crlf_copy.cmake
    DEPENDS ${source} ${PROJECT_SOURCE_DIR}/cmake/crlf_copy.cmake VERBATIM)
  set_property(GLOBAL APPEND PROPERTY kembrix_windows_texts ${output})
  install(FILES ${output} DESTINATION ${destination} COMPONENT windows)
endfunction()

# A manual page of the zip as HTML, made by mandoc from the page written
# for Windows: manual\kembrix.N.html.
# Without mandoc the build stops: a zip without its manual is no release.
find_program(KEMBRIX_MANDOC mandoc)
if(NOT KEMBRIX_MANDOC)
  message(FATAL_ERROR "The Windows build makes its manual as HTML with mandoc, which was not "
                      "found: install it (apt-get install mandoc)")
endif()
# A manual page written by the build, or SOURCE given: one of the sources.
function(kembrix_windows_manual page)
  set(source ${PROJECT_BINARY_DIR}/${page})
  if(ARGV1)
    set(source ${PROJECT_SOURCE_DIR}/${ARGV1})
  endif()
  set(html ${PROJECT_BINARY_DIR}/generated/${page}.html)
  add_custom_command(OUTPUT ${html}
    COMMAND ${KEMBRIX_MANDOC} -T html ${source} > ${html}
    DEPENDS ${source}
    COMMENT "Writing the manual page ${page} as HTML" VERBATIM)
  kembrix_windows_text(${html} manual)
endfunction()

kembrix_windows_program(kembrix)
kembrix_windows_program(kembrix-view)
# The README names the version.
configure_file(docs/windows/README-Windows.txt ${PROJECT_BINARY_DIR}/generated/README-Windows.txt
               @ONLY)
kembrix_windows_text(${PROJECT_BINARY_DIR}/generated/README-Windows.txt .)
kembrix_windows_text(LICENSE . LICENSE.txt)
kembrix_windows_manual(kembrix.1)
kembrix_windows_manual(kembrix.5)
kembrix_windows_manual(kembrix-view.1 docs/kembrix-view.1)
kembrix_windows_text(examples/KEMBRIX.CFG examples)
kembrix_windows_text(examples/windows/kembrix-task.cmd examples)
# The example BBS as it is, less the lists a run writes; its one note
# written for people gets CR LF like the rest (the BBS's own files have them
# already, or are data).
install(DIRECTORY examples/drive_c examples/cdrom DESTINATION examples COMPONENT windows
        REGEX "/Display/dirs[^/]*\\.bbs$" EXCLUDE
        REGEX "/Display/README$" EXCLUDE)
kembrix_windows_text(examples/drive_c/BBS/Display/README examples/drive_c/BBS/Display)

get_property(kembrix_windows_text_outputs GLOBAL PROPERTY kembrix_windows_texts)
add_custom_target(kembrix_windows_files ALL DEPENDS ${kembrix_windows_text_outputs})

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
