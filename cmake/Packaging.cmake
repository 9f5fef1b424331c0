# Manual pages and the file managers' entries. The Debian package is built by
# debian/rules (scripts/package), which also installs the copyright and changelog.
include(GNUInstallDirs)

set(DOC_OUT ${CMAKE_BINARY_DIR}/doc)
set(GZIPPED)
foreach(page ulmaro.1 ulmaro-rename.1 zh_CN/ulmaro-rename.1)
  get_filename_component(dir ${page} DIRECTORY)
  set(out ${DOC_OUT}/man/${page}.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${DOC_OUT}/man/${dir}
    COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/data/man/${page} > ${out}
    DEPENDS ${PROJECT_SOURCE_DIR}/data/man/${page})
  list(APPEND GZIPPED ${out})
endforeach()
add_custom_target(docs ALL DEPENDS ${GZIPPED})

install(FILES ${DOC_OUT}/man/ulmaro.1.gz ${DOC_OUT}/man/ulmaro-rename.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${DOC_OUT}/man/zh_CN/ulmaro-rename.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/zh_CN/man1)
# Opening a file manager's selection: a Dolphin service menu, and a script
# users copy into GNOME Files' script folder.
install(FILES ${PROJECT_SOURCE_DIR}/data/filemanagers/ulmaro-servicemenu.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/kio/servicemenus RENAME ulmaro.desktop)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/data/filemanagers/nautilus-script
        DESTINATION ${CMAKE_INSTALL_DATADIR}/ulmaro)
