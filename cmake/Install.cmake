# `cmake --install` gives the headers, both libraries and a package for `find_package(Tovak)`.
include(CMakePackageConfigHelpers)
include(GNUInstallDirs)

set(headerFolder ${CMAKE_INSTALL_INCLUDEDIR}/tovak)
set(packageFolder ${CMAKE_INSTALL_LIBDIR}/cmake/Tovak)

install(TARGETS tovak kwCommon EXPORT Tovak INCLUDES DESTINATION ${headerFolder})
install(DIRECTORY src/ host/ DESTINATION ${headerFolder} FILES_MATCHING PATTERN *.h)
install(EXPORT Tovak NAMESPACE Tovak:: FILE TovakConfig.cmake DESTINATION ${packageFolder})

write_basic_package_version_file(TovakConfigVersion.cmake COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/TovakConfigVersion.cmake DESTINATION ${packageFolder})
