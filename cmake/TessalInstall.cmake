# `cmake --install`: the adapter, the C interface library, the public headers and the CMake
# package TessalDataAPI (targets TessalDataAPI::TessalDataAPI, TessalDataAPI::Headers,
# TessalDataAPI::C and TessalDataAPI::Portable), in the GNUInstallDirs layout; on Windows
# also the C library's GNU import library, .def file and MSVC-style .lib. A host finds it
# with find_package(TessalDataAPI 1) from the install prefix.
include(CMakePackageConfigHelpers)

set(TESSAL_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/TessalDataAPI)
# The simulated market, a stand-in for the vendor library under its file name
# (docs/fake-vendor.md): a folder of its own, so that a host puts only it on its search path.
set(TESSAL_MARKET_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/TessalDataAPI/market)

install(TARGETS tessal_adapter tessal_headers tessal_c tessal_portable EXPORT TessalDataAPITargets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/tessal
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# The standard library this build used, which the header compares with the host's.
install(FILES ${PROJECT_BINARY_DIR}/include/tessal/build_config.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tessal)
if(WIN32)
  install(FILES ${TESSAL_C_DEF_FILE} ${TESSAL_C_MSVC_LIB} DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()
install(EXPORT TessalDataAPITargets NAMESPACE TessalDataAPI::
        FILE TessalDataAPITargets.cmake DESTINATION ${TESSAL_PACKAGE_DIR})
# The build folder is a package too (TessalDataAPI_DIR=<build folder>), for the host
# projects that the tests build with another toolchain.
export(EXPORT TessalDataAPITargets NAMESPACE TessalDataAPI::
       FILE ${PROJECT_BINARY_DIR}/TessalDataAPITargets.cmake)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/TessalDataAPIConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/package/TessalDataAPIConfig.cmake
                              INSTALL_DESTINATION ${TESSAL_PACKAGE_DIR}
                              PATH_VARS TESSAL_MARKET_INSTALL_DIR)
# The build folder's own configuration names the market the build makes (in a function, so
# that the install destination above keeps its value).
function(tessal_build_tree_config)
  set(TESSAL_MARKET_INSTALL_DIR ${PROJECT_BINARY_DIR}/bin/market)
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/TessalDataAPIConfig.cmake.in
                                ${PROJECT_BINARY_DIR}/TessalDataAPIConfig.cmake
                                INSTALL_DESTINATION ${PROJECT_BINARY_DIR}
                                INSTALL_PREFIX ${PROJECT_BINARY_DIR}
                                PATH_VARS TESSAL_MARKET_INSTALL_DIR)
endfunction()
tessal_build_tree_config()
# A 64-bit package does not satisfy a 32-bit host, nor the reverse.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/TessalDataAPIConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/TessalDataAPIConfig.cmake
              ${PROJECT_BINARY_DIR}/TessalDataAPIConfigVersion.cmake
        DESTINATION ${TESSAL_PACKAGE_DIR})

# Linux: pkg-config files for hosts built without CMake: TessalDataAPI.pc (the adapter) and
# TessalDataAPI-c.pc (the C interface library, which a host of the C++ face links). Their
# prefix is found from the file's own folder, so the installation works wherever it is
# unpacked.
function(tessal_install_pkg_config)
  if(WIN32)
    return()
  endif()
  set(pc_folder ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  file(RELATIVE_PATH TESSAL_PC_TO_PREFIX /${pc_folder} /)
  string(REGEX REPLACE "/$" "" TESSAL_PC_TO_PREFIX "${TESSAL_PC_TO_PREFIX}")
  foreach(module IN ITEMS TessalDataAPI TessalDataAPI-c)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/${module}.pc.in
                   ${PROJECT_BINARY_DIR}/package/${module}.pc @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/package/${module}.pc DESTINATION ${pc_folder})
  endforeach()
endfunction()
tessal_install_pkg_config()
