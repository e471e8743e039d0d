# The Debian package: `cpack -G DEB` in the build folder makes qrt-velmora_<version>_<arch>.deb
# from what the build has made (the plug-ins and velmora; scripts/demo.sh builds both):
#   /usr/lib/lv2, /usr/lib/vst3, /usr/lib/clap   the plug-in bundles (component "plugins")
#   /usr/bin/velmora, /usr/bin/QRTVelmora         the command-line tool, the JACK standalone
#   /usr/share/doc/qrt-velmora/                   README.md (the user's), copyright, changelog.gz,
#                                                 outside-a-daw.md, examples/pipewire/*.conf
#   /usr/share/doc/qrt-velmora/manual/            the user manual (docs/manual, component velmora)
#   /usr/share/man/man1/                          velmora.1.gz, QRTVelmora.1.gz
# The run-time dependencies come from dpkg-shlibdeps on the packaged binaries; only what is
# loaded without being linked (libjack for the standalone, the editor's fonts) is named here.
set(qrt_docdir share/doc/qrt-velmora)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/cmake/debian/copyright
              ${PROJECT_SOURCE_DIR}/docs/outside-a-daw.md
        DESTINATION ${qrt_docdir} COMPONENT doc EXCLUDE_FROM_ALL)
# The PipeWire filter-chain examples, where the README tells users to find them.
install(FILES ${PROJECT_SOURCE_DIR}/docs/examples/pipewire/velmora-mic.conf
              ${PROJECT_SOURCE_DIR}/docs/examples/pipewire/velmora-sink.conf
        DESTINATION ${qrt_docdir}/examples/pipewire COMPONENT doc EXCLUDE_FROM_ALL)

set(CPACK_PACKAGE_NAME qrt-velmora)
set(CPACK_PACKAGE_VENDOR Vantreel)
set(CPACK_PACKAGE_CONTACT "Vantreel <support@vantreel.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "opto-style compressor as LV2, VST3 and CLAP plug-ins")
# Debian shows the long description as written: lines under 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
  "QRT Velmora is an opto-style compressor: a program-dependent detector, seven\n\
soft ratio curves, an optional valve saturator and a gain-reduction meter, with\n\
its editor, factory presets and user presets.\n\
.\n\
This package holds the stereo and mono plug-ins as LV2, VST3 and CLAP bundles,\n\
the JACK standalone program QRTVelmora, and velmora, a command-line tool that\n\
compresses audio files with the plug-in's sound and manages its presets.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY qrt-velmora)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# Only these components; the developer tools (aaxhost, lv2host, the AAX module) stay out.
set(CPACK_INSTALL_CMAKE_PROJECTS
  "${CMAKE_BINARY_DIR};${PROJECT_NAME};plugins;/"
  "${CMAKE_BINARY_DIR};${PROJECT_NAME};velmora;/"
  "${CMAKE_BINARY_DIR};${PROJECT_NAME};doc;/")
# The package is made from what is built: cpack must not first build every test program.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://www.vantreel.example/plugins/qrt-velmora)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The standalone loads libjack when it starts; the editor asks fontconfig for "Arial" and
# "Comic Sans MS", whose metric-compatible stand-ins these are.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libjack-jackd2-0 | libjack0, fonts-liberation, fonts-comic-neue")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "ardour, jalv")

# Debian wants a changelog in every package's documentation folder and a manual page for
# every program, compressed to the full.
string(TIMESTAMP qrt_changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${CMAKE_BINARY_DIR}/debian/changelog @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/velmora.1 ${CMAKE_BINARY_DIR}/debian/velmora.1 COPYONLY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/QRTVelmora.1 ${CMAKE_BINARY_DIR}/debian/QRTVelmora.1 COPYONLY)
find_program(QRT_GZIP gzip)
if(QRT_GZIP)
  foreach(f changelog velmora.1 QRTVelmora.1)
    execute_process(COMMAND ${QRT_GZIP} -9nf ${CMAKE_BINARY_DIR}/debian/${f})
  endforeach()
  install(FILES ${CMAKE_BINARY_DIR}/debian/changelog.gz DESTINATION ${qrt_docdir} COMPONENT doc EXCLUDE_FROM_ALL)
  install(FILES ${CMAKE_BINARY_DIR}/debian/velmora.1.gz ${CMAKE_BINARY_DIR}/debian/QRTVelmora.1.gz
          DESTINATION share/man/man1 COMPONENT doc EXCLUDE_FROM_ALL)
endif()

# CPack's ldconfig-only maintainer scripts out again (see the script).
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian/drop-ldconfig.cmake)

include(CPack)
