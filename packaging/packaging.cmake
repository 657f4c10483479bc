# What a Linux desktop needs to find the programs, and the two .deb
# packages made from a build folder with `cpack -G DEB` (or the "package"
# preset): x3f-timefix-cli, which needs Qt Core only, so that a machine
# without a display pulls in no widgets, X or platform plugins; and
# x3f-timefix, the window. Both programs carry the batch code and the
# catalogues inside them, so neither package needs the other.
# Included from app/, after the executables.

set(X3F_MAINTAINER "X3F Time Fix developers <x3f-timefix@users.noreply.github.com>")
set(x3f_packaging ${CMAKE_CURRENT_LIST_DIR})
set(x3f_generated ${PROJECT_BINARY_DIR}/packaging)

# The copyright file in Debian's machine-readable format, its licence text
# taken from LICENSE: the paragraph after the copyright line, each line
# indented and each blank line a lone full stop.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE x3f_license)
string(REGEX REPLACE "^.*Copyright \\(c\\)[^\n]*\n\n" "" x3f_license "${x3f_license}")
string(STRIP "${x3f_license}" x3f_license)
string(REPLACE "\n\n" "\n.\n" x3f_license "${x3f_license}")
string(REPLACE "\n" "\n " x3f_license "${x3f_license}")
set(X3F_LICENSE_TEXT " ${x3f_license}")
configure_file(${x3f_packaging}/copyright.in ${x3f_generated}/copyright @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)

# Debian wants the changelogs, the manual pages and any longer document
# compressed, without a time stamp in the gzip header, so that two builds
# give the same bytes.
# Ninja makes an output's folder by itself; Make, the default generator and
# debhelper's, does not.
function(x3f_gzip source output)
  get_filename_component(folder ${output} DIRECTORY)
  add_custom_command(OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
      COMMAND sh -c "gzip -9nc < \"$0\" > \"$1\"" ${source} ${output}
      DEPENDS ${source}
      VERBATIM)
endfunction()
x3f_gzip(${x3f_packaging}/changelog ${x3f_generated}/changelog.Debian.gz)
# The project's NEWS is the upstream changelog, which Debian names changelog.
x3f_gzip(${PROJECT_SOURCE_DIR}/NEWS ${x3f_generated}/changelog.gz)
x3f_gzip(${PROJECT_SOURCE_DIR}/README.md ${x3f_generated}/README.md.gz)
set(x3f_manuals x3f-timefix-cli)
if(X3F_BUILD_GUI)
  list(APPEND x3f_manuals x3f-timefix)
endif()
set(x3f_compressed ${x3f_generated}/changelog.Debian.gz ${x3f_generated}/changelog.gz ${x3f_generated}/README.md.gz)
# The compressed pages are laid out as installed, man/man1 and man/ja/man1,
# so that man renders them from the build folder in their language.
foreach(manual ${x3f_manuals})
  x3f_gzip(${x3f_packaging}/man/${manual}.1 ${x3f_generated}/man/man1/${manual}.1.gz)
  x3f_gzip(${x3f_packaging}/man/ja/${manual}.1 ${x3f_generated}/man/ja/man1/${manual}.1.gz)
  list(APPEND x3f_compressed ${x3f_generated}/man/man1/${manual}.1.gz ${x3f_generated}/man/ja/man1/${manual}.1.gz)
endforeach()
add_custom_target(x3f_package_files ALL DEPENDS ${x3f_compressed})

# Each package's documents: share/doc/<package>/, and the manual page in
# English and in Japanese. The Debian changelog and lintian's overrides are
# the package's alone (EXCLUDE_FROM_ALL): cpack installs each component by
# name and gets them, a plain `cmake --install` does not.
function(x3f_package_documents component package manual)
  install(FILES ${x3f_generated}/copyright ${x3f_generated}/changelog.gz ${x3f_generated}/README.md.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
  install(FILES ${x3f_generated}/changelog.Debian.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component} EXCLUDE_FROM_ALL)
  install(FILES ${x3f_generated}/man/man1/${manual}.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
  install(FILES ${x3f_generated}/man/ja/man1/${manual}.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/ja/man1 COMPONENT ${component})
  install(FILES ${x3f_packaging}/lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME ${package} COMPONENT ${component}
          EXCLUDE_FROM_ALL)
endfunction()

# cpack's strip (CPACK_STRIP_FILES) takes the symbols out of each program
# but leaves .comment, where every object, the C library's start files
# too, names the compiler that built it; Debian's strip takes it out too.
# An install without --strip keeps it, as it keeps the symbols.
function(x3f_strip_comment component target)
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                          \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${target}>\"
                  COMMAND_ERROR_IS_FATAL ANY)
endif()" COMPONENT ${component})
endfunction()

x3f_strip_comment(cli x3f-timefix-cli)
x3f_package_documents(cli x3f-timefix-cli x3f-timefix-cli)
install(FILES ${x3f_packaging}/io.github.x3f_timefix.x3f_timefix_cli.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT cli)
if(X3F_BUILD_GUI)
  x3f_strip_comment(gui x3f-timefix)
  x3f_package_documents(gui x3f-timefix x3f-timefix)
  install(FILES ${x3f_packaging}/x3f-timefix.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT gui)
  install(FILES ${x3f_packaging}/x3f-timefix.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT gui)
  # PNG renderings for the menus and docks that draw no SVG, made with the
  # renderer the window draws the icon with.
  add_executable(x3f_render_icon ${x3f_packaging}/render_icon.cpp)
  target_link_libraries(x3f_render_icon PRIVATE Qt6::Svg Qt6::Gui x3f::warnings)
  set_target_properties(x3f_render_icon PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${x3f_generated})
  set(x3f_icon_sizes 16 24 32 48 64 128 256)
  set(x3f_icons)
  foreach(size ${x3f_icon_sizes})
    list(APPEND x3f_icons ${x3f_generated}/icons/${size}x${size}/apps/x3f-timefix.png)
    install(FILES ${x3f_generated}/icons/${size}x${size}/apps/x3f-timefix.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps COMPONENT gui)
  endforeach()
  add_custom_command(OUTPUT ${x3f_icons}
      COMMAND x3f_render_icon ${x3f_packaging}/x3f-timefix.svg ${x3f_generated}/icons ${x3f_icon_sizes}
      DEPENDS x3f_render_icon ${x3f_packaging}/x3f-timefix.svg
      VERBATIM)
  add_custom_target(x3f_icons ALL DEPENDS ${x3f_icons})
  install(FILES ${x3f_packaging}/io.github.x3f_timefix.x3f_timefix.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT gui)
endif()

set(CPACK_PACKAGE_NAME x3f-timefix)
set(CPACK_PACKAGE_VENDOR "The X3F Time Fix developers")
set(CPACK_PACKAGE_CONTACT "${X3F_MAINTAINER}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL cli)
if(X3F_BUILD_GUI)
  list(APPEND CPACK_COMPONENTS_ALL gui)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${X3F_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# The libraries come from the binaries' own links; cpack stops when the
# tools that read them are missing (deb_tools.cmake).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PROJECT_CONFIG_FILE ${x3f_packaging}/deb_tools.cmake)
# Each package's synopsis is the first line of its own description below.
# CPack puts the project's summary before every description unless that
# summary is CPack's default, so it is set to the default.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")

# The first line of each description is the synopsis; the rest is wrapped
# to Debian's 80 columns by hand.
set(x3f_what_it_does
    "Reads the Exif date of the JPEG preview embedded in each X3F raw file\n"
    "and, when the file's TIME property differs from it, rewrites the ten\n"
    "digits of TIME in place. A backup copy and the user's Trash keep each\n"
    "file as it was.")
string(JOIN "" x3f_what_it_does ${x3f_what_it_does})

set(CPACK_DEBIAN_CLI_PACKAGE_NAME x3f-timefix-cli)
set(CPACK_DEBIAN_CLI_DESCRIPTION
    "correct the capture time of X3F raw files (command line)\n${x3f_what_it_does}\n\nThis package holds x3f-timefix-cli, for terminals, scripts and machines\nwithout a display. It needs Qt Core only.")
# Qt's own texts (the option list's headings) in the user's language.
set(CPACK_DEBIAN_CLI_PACKAGE_RECOMMENDS "qt6-translations-l10n")

set(CPACK_DEBIAN_GUI_PACKAGE_NAME x3f-timefix)
set(CPACK_DEBIAN_GUI_DESCRIPTION
    "correct the capture time of X3F raw files (window)\n${x3f_what_it_does}\n\nThis package holds x3f-timefix, the window: a list of files to add to\nand drop on, an activity log that can be printed, and a backup switch.\nThe command line comes in the package x3f-timefix-cli.")
# The platform plugins that let the window open on X11 or Wayland, and the
# SVG plugins that draw its icon, are loaded at run time, so no link names
# them. hicolor-icon-theme gives the
# icon folders their index, without which the menu entry shows no icon.
set(CPACK_DEBIAN_GUI_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6svg6, hicolor-icon-theme")
# Without a font that has the Japanese characters, Qt draws the Japanese
# window's texts as boxes. IPA Gothic is a sixth the size of Noto CJK; a
# Japanese gothic font the machine already has (the packages that provide
# fonts-japanese-gothic) will do.
set(CPACK_DEBIAN_GUI_PACKAGE_RECOMMENDS
    "qt6-wayland, qt6-translations-l10n, fonts-ipafont-gothic | fonts-japanese-gothic | fonts-noto-cjk")
set(CPACK_DEBIAN_GUI_PACKAGE_SUGGESTS "x3f-timefix-cli")
include(CPack)
