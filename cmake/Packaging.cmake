# Desktop integration files and the man page. The binary's own install rule
# lives next to its target in src/app. The Debian package (debian/) adds the
# copyright file and the changelog.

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

# Compressed as far as gzip goes, without a timestamp so it builds the same twice.
set(CURVE_MAN_GZ ${CMAKE_CURRENT_BINARY_DIR}/curve.1.gz)
add_custom_command(OUTPUT ${CURVE_MAN_GZ}
  COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/docs/curve.1 > ${CURVE_MAN_GZ}
  DEPENDS ${PROJECT_SOURCE_DIR}/docs/curve.1
  VERBATIM)
add_custom_target(curve_docs ALL DEPENDS ${CURVE_MAN_GZ})
install(FILES ${CURVE_MAN_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
