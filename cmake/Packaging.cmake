# Desktop integration files and the Debian package.
# The binary's own install rule lives next to its target in src/app.

set(CURVE_APP_ID io.github.curve)

install(FILES ${PROJECT_SOURCE_DIR}/resources/${CURVE_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/resources/${CURVE_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# Icons go by the application id, which is what the desktop file's Icon= names.
install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/curve.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${CURVE_APP_ID}.svg)
install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/curve-48.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps
        RENAME ${CURVE_APP_ID}.png)
# Debian keeps each package's licence at /usr/share/doc/<package>/copyright.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DOCDIR}
        RENAME copyright)

# Debian wants the man page and the changelog compressed as far as gzip goes,
# without a timestamp so the package builds the same twice.
set(CURVE_GZIPPED)
foreach(doc docs/curve.1 packaging/changelog)
  get_filename_component(name ${doc} NAME)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/${doc} > ${out}
    DEPENDS ${PROJECT_SOURCE_DIR}/${doc}
    VERBATIM)
  list(APPEND CURVE_GZIPPED ${out})
endforeach()
add_custom_target(curve_docs ALL DEPENDS ${CURVE_GZIPPED})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/curve.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME curve)
set(CPACK_PACKAGE_VENDOR "The curve developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "live curve plotter")
set(CPACK_PACKAGE_CONTACT "The curve developers <curve@users.noreply.github.com>")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# CPack puts the summary on the Description line and indents this body itself.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "A small window with a line chart. The curve starts with 25 whole numbers
and a timer adds one more every second; the feed can be stopped and
restarted, and typed numbers are added as the next point.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The captions are Chinese; without a CJK font they show as boxes. Qt's
# Wayland plugin is a package of its own; without it a Wayland-only session
# cannot open the window.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-microhei | fonts-noto-cjk, qt6-wayland")
set(CPACK_GENERATOR DEB)
include(CPack)
