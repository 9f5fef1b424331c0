# Manual pages, documentation files and the Debian package.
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
add_custom_command(OUTPUT ${DOC_OUT}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${DOC_OUT}
  COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/data/changelog > ${DOC_OUT}/changelog.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/data/changelog)
add_custom_target(docs ALL DEPENDS ${GZIPPED} ${DOC_OUT}/changelog.gz)

install(FILES ${DOC_OUT}/man/ulmaro.1.gz ${DOC_OUT}/man/ulmaro-rename.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${DOC_OUT}/man/zh_CN/ulmaro-rename.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/zh_CN/man1)
install(FILES ${PROJECT_SOURCE_DIR}/data/copyright ${DOC_OUT}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/ulmaro)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ulmaro)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Ulmaro developers <${ULMARO_CONTACT}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "batch renamer for files and directories (Chinese interface)")
set(CPACK_PACKAGE_DESCRIPTION
  "Ulmaro collects files and directories in a rename queue, previews the new name\nof every entry under a rule (replace, insert, delete, numbering, case, Arabic\nand Chinese numerals, pinyin) and renames them, optionally keeping backups;\na rename never replaces an existing entry. ulmaro-rename runs the same rules\nfrom the command line.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${ULMARO_HOME_PAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Beyond the libraries: the platform plugins, an SVG image plugin and a CJK font.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-wqy-microhei | fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_STRIP_FILES ON)
include(CPack)
