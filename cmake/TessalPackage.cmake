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
# The kit's README is written for a host team (docs/kit/README.md); the developers' README
# stays with the sources. The tables the kit README points to that live in the sources go
# into reference/.
install(FILES ${PROJECT_SOURCE_DIR}/docs/kit/README.md ${PROJECT_SOURCE_DIR}/docs/kit/sample-day.jsonl
              ${PROJECT_SOURCE_DIR}/CHANGELOG.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs DESTINATION ${CMAKE_INSTALL_DOCDIR}
        PATTERN kit EXCLUDE)
# The Python package over the C interface library. As a project that pip installs offline
# (lib/TessalDataAPI/python/, the C library inside the package, so that an installed copy
# finds it beside itself), and on Linux importable as it is from lib/python3/dist-packages/,
# Debian's place for pure modules, where it finds the library in the installation's lib/.
set(python_project ${CMAKE_INSTALL_LIBDIR}/TessalDataAPI/python)
install(FILES ${PROJECT_SOURCE_DIR}/python/pyproject.toml ${PROJECT_SOURCE_DIR}/python/README.md
        DESTINATION ${python_project})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/python/tessal DESTINATION ${python_project}
        PATTERN __pycache__ EXCLUDE)
# As a target, so that the kit's stripping reaches this copy too; its import library has
# no use there.
install(TARGETS tessal_c RUNTIME DESTINATION ${python_project}/tessal
        LIBRARY DESTINATION ${python_project}/tessal
        ARCHIVE DESTINATION ${python_project} EXCLUDE_FROM_ALL)
if(NOT WIN32)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/python/tessal
          DESTINATION ${CMAKE_INSTALL_LIBDIR}/python3/dist-packages PATTERN __pycache__ EXCLUDE)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/src/calendar/holiday_table.h
              ${PROJECT_SOURCE_DIR}/src/option/underlying_table.h
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/reference)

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
    "Market-data adapter for option and convertible-bond pricing hosts")
set(CPACK_PACKAGE_CONTACT
    "TessalDataAPI maintainers <maintainers@users.noreply.c-seed-33bc3840.example>")
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/docs/kit/README.md)
# Unpacked, a kit is one folder of its own name.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
# What ships is stripped; the build folder keeps the symbols.
set(CPACK_STRIP_FILES ON)

# The 64-bit Linux kit as one Debian package (installed under /usr): the libraries, the
# headers, the CMake package, the pkg-config files, the tool and the simulated market. Named
# the Debian way; its dependencies are read off the binaries. The synopsis is the summary
# above; the description's lines stay within 80 columns.
# lintian finds no error in it (the kit test checks); the warnings it keeps are meant:
# shared-library-lacks-version and package-name-doesnt-match-sonames, since hosts load
# libTessalDataAPI64.so by that plain name and one package holds the whole kit;
# pkg-config-unavailable-for-cross-compilation, since the .pc files lie beside the
# libraries in /usr/lib as in the tarball; no-manual-page, since `tessal --help` is the
# tool's manual.
set(CPACK_DEBIAN_PACKAGE_NAME tessaldataapi)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The Python package: python3 to run it, numpy and pandas for arrays and frames.
set(CPACK_DEBIAN_PACKAGE_DEPENDS python3)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "python3-numpy, python3-pandas")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "The adapter fetches option chains, the convertible-bond universe and closes\n\
of the Shanghai and Shenzhen exchanges through the market-data vendor's client\n\
library. The package holds the adapter library, its C interface library,\n\
headers, CMake package and pkg-config files, the Python package tessal, the\n\
command-line host tessal, and a simulated market for a host's tests.")
# Debian's documents of the package (copyright, changelog) in usr/share/doc/tessaldataapi/,
# written into the Debian package's staging folder only, and an ldconfig trigger in place of
# maintainer scripts that call ldconfig (cmake/debian-*.cmake).
# The changelog's date is the configure step's (SOURCE_DATE_EPOCH where set).
string(TIMESTAMP TESSAL_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
foreach(file IN ITEMS copyright changelog)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian-${file}.in
                 ${PROJECT_BINARY_DIR}/package/debian/${file} @ONLY)
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian-docs.cmake.in
               ${PROJECT_BINARY_DIR}/package/debian-docs.cmake @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian-package.cmake.in
               ${PROJECT_BINARY_DIR}/package/debian-package.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/package/debian-package.cmake)

include(CPack)

# The release kit of this build, packed, unpacked and used as a host team would
# (tests/release_kit.cmake), labelled `release-kit`: the product builds' test presets leave
# it out, the <build>-release-kit presets run it on a kit packed for the test, and the lean
# release builds' <build>-kit presets on the kit that `cpack --preset` put in dist/
# (TESSAL_KIT_PACKAGES). Registered here, so that a build without tests has it too.
if(TARGET tessal AND CMAKE_BUILD_TYPE STREQUAL "Release" AND NOT TESSAL_BENCHMARKS
   AND NOT TESSAL_FUZZ AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  enable_testing()
  set(host_options "")
  if(NOT WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 8)
    # The kit's face through pkg-config, built by clang with libc++ as a host of another
    # standard library would be.
    find_program(TESSAL_KIT_CLANGXX clang++-14)
    if(NOT TESSAL_KIT_CLANGXX)
      set(TESSAL_KIT_CLANGXX clang++-14)
    endif()
    set(libcxx_host -DCLANGXX=${TESSAL_KIT_CLANGXX})
  else()
    set(libcxx_host "")
  endif()
  if(NOT WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(host_options -DCMAKE_CXX_FLAGS=-m32)
  endif()
  add_test(NAME release_kit
           COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR}
                   -DSCRATCH=${PROJECT_BINARY_DIR}/release-kit -DWINDOWS=${WIN32}
                   -DRUNS=${TESSAL_RUNS_TESTS} "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
                   "-DHOST_OPTIONS=${host_options}" -DCXX=${CMAKE_CXX_COMPILER}
                   ${libcxx_host} -DOBJDUMP=${CMAKE_OBJDUMP}
                   -P ${PROJECT_SOURCE_DIR}/tests/release_kit.cmake)
  set_tests_properties(release_kit PROPERTIES LABELS release-kit)
endif()
