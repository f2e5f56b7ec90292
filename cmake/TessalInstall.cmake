# `cmake --install`: the adapter, the public headers and the CMake package TessalDataAPI
# (targets TessalDataAPI::TessalDataAPI and TessalDataAPI::Headers), in the GNUInstallDirs
# layout. A host finds it with find_package(TessalDataAPI 1) from the install prefix.
include(CMakePackageConfigHelpers)

set(TESSAL_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/TessalDataAPI)
# The simulated market, a stand-in for the vendor library under its file name
# (docs/fake-vendor.md): a folder of its own, so that a host puts only it on its search path.
set(TESSAL_MARKET_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/TessalDataAPI/market)

install(TARGETS tessal_adapter tessal_headers EXPORT TessalDataAPITargets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/tessal
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT TessalDataAPITargets NAMESPACE TessalDataAPI::
        FILE TessalDataAPITargets.cmake DESTINATION ${TESSAL_PACKAGE_DIR})

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/TessalDataAPIConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/TessalDataAPIConfig.cmake
                              INSTALL_DESTINATION ${TESSAL_PACKAGE_DIR}
                              PATH_VARS TESSAL_MARKET_INSTALL_DIR)
# A 64-bit package does not satisfy a 32-bit host, nor the reverse.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/TessalDataAPIConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/TessalDataAPIConfig.cmake
              ${PROJECT_BINARY_DIR}/TessalDataAPIConfigVersion.cmake
        DESTINATION ${TESSAL_PACKAGE_DIR})
