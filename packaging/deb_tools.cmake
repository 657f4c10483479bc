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
