# What `cmake --install` puts where, and the Debian package that CPack builds from it.
include(GNUInstallDirs)

# VELMORA_PACKAGE_NAME and VELMORA_DOC_DIR come from the top-level CMakeLists.txt.
install(FILES README.md CHANGELOG.md LICENSE DESTINATION ${VELMORA_DOC_DIR})
install(FILES docs/serial-ports.md DESTINATION ${VELMORA_DOC_DIR}/docs)
# The user's guide, which the program opens from the window (F12, "Справка" on "О нас").
install(DIRECTORY docs/guide/ DESTINATION ${VELMORA_DOC_DIR}/guide)

set(CPACK_PACKAGE_NAME ${VELMORA_PACKAGE_NAME})
set(CPACK_PACKAGE_VENDOR "VelmoraTuner")
set(CPACK_PACKAGE_CONTACT "VelmoraTuner maintainers <velmora-tuner@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Service tool for radio-wave intrusion detectors (serial port, Russian interface)")
set(CPACK_PACKAGE_DESCRIPTION
    "Reads a detector's telemetry over a serial port, identifies it, shows and changes its\n\
settings, helps align the two units, draws the live oscillogram and records every alarm.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries' packages come from dpkg-shlibdeps; what the program loads at run time
# without linking it is named here: Qt's Russian texts.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://localhost/velmora-tuner")

include(CPack)
