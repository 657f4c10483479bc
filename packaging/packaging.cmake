# Where a Linux desktop finds the program, and the .deb made from the build
# folder with `cpack -G DEB`. Included from app/, after the executables.

if(X3F_BUILD_GUI)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/x3f-timefix.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/x3f-timefix.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()

set(CPACK_PACKAGE_NAME x3f-timefix)
set(CPACK_PACKAGE_VENDOR "X3F Time Fix")
set(CPACK_PACKAGE_CONTACT "X3F Time Fix developers <x3f-timefix@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "Reads the Exif date of the JPEG preview embedded in each X3F raw file and, when the file's TIME property differs from it, rewrites the ten digits of TIME in place. A backup copy and the user's Trash keep the file as it was.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY x3f-timefix)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# The Qt libraries come from the binaries' own links; the platform plugins
# that let the window open on X11 or Wayland are loaded at run time, so no
# link names them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(X3F_BUILD_GUI)
  # hicolor-icon-theme gives the icon folders their index, without which
  # the menu entry shows no icon.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, hicolor-icon-theme")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, qt6-translations-l10n")
endif()
include(CPack)
