# Read by cpack before it makes a package (CPACK_PROJECT_CONFIG_FILE).
# CPack's Debian generator takes each package's library Depends from
# dpkg-shlibdeps, and finds the binaries to hand it with file. Without
# dpkg-shlibdeps it leaves those Depends out without a word: the package
# installs, and its program cannot start. So a missing tool stops cpack.
if(CPACK_GENERATOR STREQUAL "DEB")
  # A file that is there but cannot be run is not the tool.
  cmake_policy(SET CMP0109 NEW)
  find_program(SHLIBDEPS_EXECUTABLE dpkg-shlibdeps)
  find_program(FILE_EXECUTABLE file)
  set(x3f_missing)
  if(NOT SHLIBDEPS_EXECUTABLE)
    list(APPEND x3f_missing "dpkg-shlibdeps (package dpkg-dev)")
  endif()
  if(NOT FILE_EXECUTABLE)
    list(APPEND x3f_missing "file (package file)")
  endif()
  if(x3f_missing)
    list(LENGTH x3f_missing x3f_count)
    set(x3f_them it)
    if(x3f_count GREATER 1)
      set(x3f_them them)
    endif()
    list(JOIN x3f_missing " and " x3f_missing)
    message(FATAL_ERROR
        "Missing: ${x3f_missing}. Without ${x3f_them} the .deb packages would not "
        "depend on the libraries their programs need. scripts/package "
        "installs what is missing and makes the packages.")
  endif()
endif()

# Every time in the packages, the ar members', the tar entries' and the
# files', is SOURCE_DATE_EPOCH when it is set, so that two builds of one
# commit give the same bytes. Unset, it is the time of the last commit
# when the sources are a git checkout of their own, and otherwise the time
# of the last entry in packaging/changelog, as Debian's own package builds
# take it. Read here, when cpack runs, so that a commit made since the
# build folder was configured dates the packages.
if(CPACK_GENERATOR STREQUAL "DEB" AND NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  file(REAL_PATH "${CMAKE_CURRENT_LIST_DIR}/.." x3f_sources)
  find_program(GIT_EXECUTABLE git)
  set(x3f_epoch)
  if(GIT_EXECUTABLE)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${x3f_sources} rev-parse --show-toplevel
                    OUTPUT_VARIABLE x3f_top OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE x3f_result ERROR_QUIET)
    # Sources unpacked inside some other checkout are not its commits.
    if(x3f_result EQUAL 0)
      file(REAL_PATH "${x3f_top}" x3f_top)
    endif()
    if(x3f_result EQUAL 0 AND x3f_top STREQUAL x3f_sources)
      execute_process(COMMAND ${GIT_EXECUTABLE} -C ${x3f_sources} log -1 --format=%ct
                      OUTPUT_VARIABLE x3f_epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                      RESULT_VARIABLE x3f_result ERROR_QUIET)
      if(NOT x3f_result EQUAL 0)
        set(x3f_epoch)
      endif()
    endif()
  endif()
  if(NOT x3f_epoch MATCHES "^[0-9]+$")
    # dpkg-parsechangelog comes with dpkg-shlibdeps, in dpkg-dev.
    find_program(DPKG_PARSECHANGELOG_EXECUTABLE dpkg-parsechangelog)
    execute_process(COMMAND ${DPKG_PARSECHANGELOG_EXECUTABLE} -l ${x3f_sources}/packaging/changelog -STimestamp
                    OUTPUT_VARIABLE x3f_epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE x3f_result)
    if(NOT x3f_result EQUAL 0 OR NOT x3f_epoch MATCHES "^[0-9]+$")
      message(FATAL_ERROR "No date for the packages: dpkg-parsechangelog cannot read "
                          "${x3f_sources}/packaging/changelog. Set SOURCE_DATE_EPOCH.")
    endif()
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${x3f_epoch})
endif()
