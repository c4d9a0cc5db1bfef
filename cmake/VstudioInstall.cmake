# Install rules, the pkg-config file, the CMake package and the Debian package.
# Layout below the prefix:
#   bin/vstudio                      the program
#   lib/libvstudio.so.MAJOR...       the C API (soname libvstudio.so.MAJOR)
#   lib/vstudio/plugins/*.so         video and speech, loaded on first use
#   include/vstudio/vstudio.h        its header
#   lib/pkgconfig/vstudio.pc         pkg-config
#   lib/cmake/vstudio/               find_package(vstudio) -> vstudio::vstudio
#   share/vstudio/assets/            scenes, demo packages and script, ... (found
#                                    by the program and the library from their own place)
#   share/vstudio/assets/art/        the generated models and icons the demo packages carry
#   share/man/man1/vstudio.1         the manual page, made from the help texts
#   share/doc/vstudio/               README.md, protocol.md, copyright
#   share/doc/vstudio/examples/      the example host, host.c, with its CMakeLists.txt

include(CMakePackageConfigHelpers)

# The debug info stays in the build tree: a release install is a twentieth of
# the size. Debug builds install theirs; `cmake --install --strip` always strips,
# -DCMAKE_INSTALL_DO_STRIP=0 on the install script never does.
if(CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(vstudio_strip_default OFF)
else()
  set(vstudio_strip_default ON)
endif()
option(VSTUDIO_INSTALL_STRIP "cmake --install strips the program, the library and the plugins" ${vstudio_strip_default})
if(VSTUDIO_INSTALL_STRIP)
  install(CODE "if(NOT DEFINED CMAKE_INSTALL_DO_STRIP)\n  set(CMAKE_INSTALL_DO_STRIP 1)\nendif()")
endif()

install(TARGETS vstudio RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS vstudio_video_plugin vstudio_speech_plugin LIBRARY DESTINATION ${VSTUDIO_INSTALL_PLUGINSDIR})
install(TARGETS vstudio_c EXPORT vstudioTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vstudio)
install(EXPORT vstudioTargets NAMESPACE vstudio:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/vstudio)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/assets/ DESTINATION ${VSTUDIO_INSTALL_ASSETSDIR})
install(DIRECTORY ${VSTUDIO_ART_DIR}/ DESTINATION ${VSTUDIO_INSTALL_ASSETSDIR}/art)

add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/vstudio.1
  COMMAND ${CMAKE_COMMAND} -DVSTUDIO=$<TARGET_FILE:vstudio> -DOUT=${CMAKE_BINARY_DIR}/vstudio.1
          -DVERSION=${PROJECT_VERSION} -P ${CMAKE_SOURCE_DIR}/cmake/ManPage.cmake
  DEPENDS vstudio ${CMAKE_SOURCE_DIR}/cmake/ManPage.cmake
  COMMENT "Writing the manual page vstudio.1")
add_custom_target(vstudio_manpage ALL DEPENDS ${CMAKE_BINARY_DIR}/vstudio.1)
install(FILES ${CMAKE_BINARY_DIR}/vstudio.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/docs/protocol.md ${CMAKE_SOURCE_DIR}/cmake/copyright
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_SOURCE_DIR}/examples/host.c ${CMAKE_SOURCE_DIR}/examples/CMakeLists.txt
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/vstudioConfig.cmake.in
  ${CMAKE_BINARY_DIR}/vstudioConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/vstudio)
# Before 1.0 a minor release may change the interface.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/vstudioConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/vstudioConfig.cmake ${CMAKE_BINARY_DIR}/vstudioConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/vstudio)

# The .pc file is written when installing, for the prefix given then; a host
# of a moved prefix asks `pkg-config --define-prefix`.
install(CODE "set(VSTUDIO_PC_IN [[${CMAKE_SOURCE_DIR}/cmake/vstudio.pc.in]])
  set(VSTUDIO_PC_OUT [[${CMAKE_BINARY_DIR}/pkgconfig/vstudio.pc]])
  set(VSTUDIO_PC_LIBDIR [[${CMAKE_INSTALL_LIBDIR}]])
  set(VSTUDIO_PC_INCLUDEDIR [[${CMAKE_INSTALL_INCLUDEDIR}]])
  set(VSTUDIO_PC_VERSION [[${PROJECT_VERSION}]])
  include([[${CMAKE_SOURCE_DIR}/cmake/PkgConfigFile.cmake]])")
install(FILES ${CMAKE_BINARY_DIR}/pkgconfig/vstudio.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# cmake --build --preset default --target package
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vstudio)
set(CPACK_PACKAGE_VENDOR "vstudio")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Headless runtime of the virtual-studio viewer, with its C API")
set(CPACK_PACKAGE_DESCRIPTION "The vstudio program (run, demo, backend, pack, replay and sample \
commands), the shared library libvstudio with its C header, pkg-config file and CMake package, \
and the program files: scenes, demo packages, scripts and room, the preview page.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "vstudio maintainers <vstudio@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
# The libraries' packages come from dpkg-shlibdeps; the font is read at run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-microhei | fonts-noto-cjk")
include(CPack)
