# Run by cpack after it has made the package (CPACK_POST_BUILD_SCRIPTS). CPack gives every
# package holding a shared object in a folder of /usr/lib a postinst and a postrm that only
# call ldconfig; the plug-in modules in /usr/lib/clap are such objects, but nothing links
# against them. A package with a postrm stays in dpkg's list ("rc") after `apt remove` until
# it is purged, and lintian warns about the calls: take such scripts out again. Scripts that
# do anything else are kept.
find_program(QRT_DPKG_DEB dpkg-deb REQUIRED)
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  set(root ${deb}.root)
  file(REMOVE_RECURSE ${root})
  execute_process(COMMAND ${QRT_DPKG_DEB} -R ${deb} ${root} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "dpkg-deb -R ${deb} failed")
  endif()
  set(dropped "")
  foreach(script postinst postrm)
    if(EXISTS ${root}/DEBIAN/${script})
      file(STRINGS ${root}/DEBIAN/${script} lines)
      list(FILTER lines EXCLUDE REGEX "^(#!/bin/sh|set -e|if \\[ \"\\$1\" = \"[a-z]+\" \\]; then|[ \t]*ldconfig|fi|[ \t]*)$")
      if(NOT lines)
        file(REMOVE ${root}/DEBIAN/${script})
        list(APPEND dropped ${script})
      endif()
    endif()
  endforeach()
  if(dropped)
    execute_process(COMMAND ${QRT_DPKG_DEB} --root-owner-group -Zgzip -b ${root} ${deb}
                    OUTPUT_QUIET RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "dpkg-deb -b ${deb} failed")
    endif()
    message(STATUS "qrt-velmora: took the ldconfig-only ${dropped} out of ${deb}")
  endif()
  file(REMOVE_RECURSE ${root})
endforeach()
