# Release kits: what a host team takes without building the project. A kit is the install
# layout as it is: the adapter, the C interface library, the headers, the CMake package and
# (Linux) the pkg-config file, the simulated market, the tool, and here the examples'
# sources, the documents and, in a Windows kit, the toolchain file its hosts build with.
# CPack packs it from this build folder (`cpack --preset <build>` writes into dist/):
#   TessalDataAPI-<version>-linux-x86_64.tar.gz and tessaldataapi_<version>_amd64.deb,
#   TessalDataAPI-<version>-linux-i686.tar.gz,
#   TessalDataAPI-<version>-windows-x64.zip, TessalDataAPI-<version>-windows-x86.zip.

install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/linked_host ${PROJECT_SOURCE_DIR}/examples/load_by_name
                  ${PROJECT_SOURCE_DIR}/examples/portable_host
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs DESTINATION ${CMAKE_INSTALL_DOCDIR})

# A Windows host builds as the kit was built: MinGW-w64 GCC with posix threads, of the
# kit's processor (and so its exception model), the GCC runtime linked into the program.
if(WIN32)
  set(toolchain mingw-w64-${CMAKE_SYSTEM_PROCESSOR}.cmake)
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/package/${toolchain} @ONLY CONTENT
"# A host of this kit, built on Linux: MinGW-w64 GCC (posix threads) for @CMAKE_SYSTEM_PROCESSOR@,
# as the kit was built. The GCC runtime is linked into the program, so beside it goes only
# the kit's adapter DLL. cmake -DCMAKE_TOOLCHAIN_FILE=<this file> -DCMAKE_PREFIX_PATH=<kit>
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR @CMAKE_SYSTEM_PROCESSOR@)
set(CMAKE_C_COMPILER @CMAKE_SYSTEM_PROCESSOR@-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER @CMAKE_SYSTEM_PROCESSOR@-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER @CMAKE_SYSTEM_PROCESSOR@-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/@CMAKE_SYSTEM_PROCESSOR@-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
")
  install(FILES ${PROJECT_BINARY_DIR}/package/${toolchain} DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
endif()

if(WIN32)
  set(kit windows)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    string(APPEND kit -x64)
  else()
    string(APPEND kit -x86)
  endif()
  set(CPACK_GENERATOR ZIP)
else()
  set(kit linux)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    string(APPEND kit -x86_64)
    set(CPACK_GENERATOR TGZ DEB)
  else()
    string(APPEND kit -i686)
    set(CPACK_GENERATOR TGZ)
  endif()
endif()

set(CPACK_PACKAGE_NAME TessalDataAPI)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME TessalDataAPI-${PROJECT_VERSION}-${kit})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Market-data adapter of a pricing host: options and convertible bonds of the Shanghai and Shenzhen exchanges")
set(CPACK_PACKAGE_CONTACT
    "TessalDataAPI maintainers <maintainers@users.noreply.c-seed-33bc3840.example>")
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
# Unpacked, a kit is one folder of its own name.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)

# The 64-bit Linux kit as one Debian package (installed under /usr): the libraries, the
# headers, the CMake package, the pkg-config file, the tool and the simulated market. Named
# the Debian way; its dependencies are read off the binaries.
set(CPACK_DEBIAN_PACKAGE_NAME tessaldataapi)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}\nThe adapter library, its C interface library, headers, CMake package and pkg-config\nfile, the command-line host tessal, and a simulated market for a host's tests.")

include(CPack)
