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
# The first line is the summary, the rest the extended description.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "live curve plotter
 A small window with a line chart. The curve starts with 25 whole numbers
 and a timer adds one more every second; the feed can be stopped and
 restarted, and typed numbers are added as the next point.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The captions are Chinese; without a CJK font they show as boxes.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-microhei | fonts-noto-cjk")
set(CPACK_GENERATOR DEB)
include(CPack)
