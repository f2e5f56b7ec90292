# A release kit as a host team takes it: packed with CPack from a build folder (or, where
# the environment's TESSAL_KIT_PACKAGES names a folder, this build's packages already packed
# there: the release's own), each package unpacked into an empty folder, and the example
# hosts built from that folder alone (their sources copied from the kit, the package found
# with find_package and CMAKE_PREFIX_PATH the kit) and run on the kit's simulated market, as
# the tool from the kit is. Every path the kit's README names is in the kit, and the
# README's Linux recipes run as written from the 64-bit tarball. A Windows kit holds only
# DLLs and programs that import the system's DLLs alone. The Debian package passes lintian
# without an error, is unpacked into an empty root, and hosts are built against it with
# find_package and with pkg-config (the C++ face by clang with libc++ too).
# cmake -DBUILD_DIR=<build folder> -DSCRATCH=<folder> -DWINDOWS=<bool> -DRUNS=<bool>
#       "-DEMULATOR=<runner of the build's programs, if any>" "-DHOST_OPTIONS=<-D...;...>"
#       -DCXX=<compiler, for the pkg-config host> [-DCLANGXX=<clang++ for the face host>]
#       -DOBJDUMP=<objdump> -P release_kit.cmake
# RUNS is OFF where the build's programs cannot run here: then the hosts are built only.

cmake_minimum_required(VERSION 3.25)

cmake_host_system_information(RESULT jobs QUERY NUMBER_OF_LOGICAL_CORES)
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})

# step(<what> <command...>): runs the command, stops with its output when it fails; its
# standard output in `step_output`.
function(step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${out}${err}")
  endif()
  set(step_output "${out}" PARENT_SCOPE)
endfunction()

# expect_line(<pattern> <variable> <value> <program> [arguments...]): the program runs (under
# the build's emulator) with the environment variable set (none when <variable> is "-") and
# nothing else on the library search path, and prints a line that matches.
function(expect_line pattern variable value)
  if(NOT RUNS)
    return()
  endif()
  unset(ENV{LD_LIBRARY_PATH})
  unset(ENV{WINEPATH})
  if(NOT variable STREQUAL "-")
    set(ENV{${variable}} "${value}")
  endif()
  execute_process(COMMAND ${EMULATOR} ${ARGN}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  unset(ENV{LD_LIBRARY_PATH})
  unset(ENV{WINEPATH})
  if(NOT status EQUAL 0 OR NOT out MATCHES "${pattern}")
    message(FATAL_ERROR "${ARGN} (status ${status}): expected a line matching "
                        "'${pattern}':\n${out}${err}")
  endif()
  string(REGEX MATCH "[^\r\n]*${pattern}[^\r\n]*" line "${out}")
  list(GET ARGN 0 program)
  message(STATUS "${program}: ${line}")
endfunction()

# build_host(<example> <examples folder> <prefix> <folder>): the example's sources copied
# from the examples folder, configured against the package under <prefix> alone, built.
function(build_host example examples prefix folder)
  file(COPY ${examples}/${example} DESTINATION ${folder}/sources)
  step("configure ${example}" ${CMAKE_COMMAND} -S ${folder}/sources/${example}
       -B ${folder}/${example} -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH=${prefix}
       ${HOST_OPTIONS})
  # The package must be the kit's, not one the machine happens to have.
  file(STRINGS ${folder}/${example}/CMakeCache.txt package_dir REGEX "^TessalDataAPI_DIR:")
  string(REGEX REPLACE "^[^=]*=" "" package_dir "${package_dir}")
  file(REAL_PATH "${package_dir}" package_dir)
  file(REAL_PATH "${prefix}" real_prefix)
  string(FIND "${package_dir}" "${real_prefix}/" at)
  if(NOT at EQUAL 0)
    message(FATAL_ERROR "${example} found the package in ${package_dir}, not in ${prefix}")
  endif()
  step("build ${example}" ${CMAKE_COMMAND} --build ${folder}/${example} -j ${jobs})
endfunction()

# The simulated market's folder in the installation under <prefix>.
function(market_dir prefix out_var)
  file(GLOB market LIST_DIRECTORIES true ${prefix}/lib*/TessalDataAPI/market)
  if(NOT IS_DIRECTORY "${market}")
    message(FATAL_ERROR "no simulated market (lib/TessalDataAPI/market) under ${prefix}")
  endif()
  set(${out_var} ${market} PARENT_SCOPE)
endfunction()

# The kit's tool, with nothing on the library search path: it finds the adapter and the
# market from its own folder.
function(check_tool bin)
  file(GLOB tool ${bin}/tessal ${bin}/tessal.exe)
  if(NOT tool)
    message(FATAL_ERROR "no tool tessal in ${bin}")
  endif()
  file(STRINGS ${BUILD_DIR}/CMakeCache.txt version REGEX "^CMAKE_PROJECT_VERSION:")
  string(REGEX REPLACE "^[^=]*=" "" version "${version}")
  expect_line("^tessal ${version}" - - ${tool} --version)
  expect_line("2024-03-15,[0-9.]+" - - ${tool} --format csv closes 600000.SH --from 2024-03-11
              --to 2024-03-15)
  # The sample recording the kit's README shows, traced and replayed (on Windows the tool
  # would need the path as wine writes it).
  set(sample ${bin}/../share/doc/TessalDataAPI/sample-day.jsonl)
  if(NOT EXISTS ${sample})
    message(FATAL_ERROR "the kit lacks its sample recording share/doc/TessalDataAPI/sample-day.jsonl")
  endif()
  if(NOT WINDOWS)
    expect_line("calls +22" - - ${tool} trace ${sample})
    expect_line("bonds +12" - - ${tool} --replay ${sample} bonds --date 2024-03-15)
  endif()
endfunction()

find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(kit_readme ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/kit_readme.py)

# check_python(<dist-packages> <pip project> <market folder> <tool>): the Python package
# imported as the kit lays it out finds the kit's C library and runs its self-check on the
# kit's market, and its tests pass there; pip installs the project offline into an empty
# folder, whose copy finds the library inside itself. Debian's Python (64-bit kits only).
function(check_python site project market tool)
  if(NOT RUNS)
    return()
  endif()
  set(python /usr/bin/python3)
  set(vendor TESSAL_VENDOR_LIBRARY=${market}/libEmQuantAPI_x64.so)
  set(env ${CMAKE_COMMAND} -E env --unset=TESSAL_C_LIBRARY --unset=LD_LIBRARY_PATH
          PYTHONDONTWRITEBYTECODE=1 ${vendor})
  step("python3 -m tessal from the kit" ${env} PYTHONPATH=${site} ${python} -m tessal)
  # The kit's own library (<kit>/lib), not one the machine has installed in /usr/lib.
  file(REAL_PATH ${site}/../.. kit_lib)
  string(FIND "${step_output}" "C interface library: ${kit_lib}/libTessalDataAPI64_c.so\n" at)
  if(at EQUAL -1 OR NOT step_output MATCHES "bond universe: +307 bonds")
    message(FATAL_ERROR "python3 -m tessal from the kit:\n${step_output}")
  endif()
  message(STATUS "Python: the package imported from the kit ran its self-check")
  step("the Python package's tests on the kit" ${env} PYTHONPATH=${site} TESSAL_TOOL=${tool}
       ${python} -m pytest -q -p no:cacheprovider ${CMAKE_CURRENT_LIST_DIR}/python)
  string(REGEX MATCH "[0-9]+ passed[^\n]*" passed "${step_output}")
  message(STATUS "Python: the package's tests on the kit: ${passed}")
  file(COPY ${project}/ DESTINATION ${SCRATCH}/pip-project)
  step("pip install from the kit, offline" ${python} -m pip install --quiet --no-index
       --no-build-isolation --no-cache-dir --disable-pip-version-check
       --target ${SCRATCH}/pip-site ${SCRATCH}/pip-project)
  step("python3 -m tessal as pip installed it" ${env} PYTHONPATH=${SCRATCH}/pip-site
       ${python} -m tessal)
  if(NOT step_output MATCHES "C interface library: ${SCRATCH}/pip-site/tessal/")
    message(FATAL_ERROR "pip's copy of the package did not find its own library:\n${step_output}")
  endif()
  message(STATUS "Python: pip installed the package offline; its copy found its library")
  file(REMOVE_RECURSE ${SCRATCH}/pip-project ${SCRATCH}/pip-site)
endfunction()

# check_readme(<root> <prefix> <system> [--deb]): the paths that the kit README under
# <prefix> names, in the kit unpacked into <root>.
function(check_readme root prefix system)
  set(readme ${prefix}/share/doc/TessalDataAPI/README.md)
  if(NOT EXISTS ${readme})
    message(FATAL_ERROR "no README in share/doc/TessalDataAPI/ under ${prefix}")
  endif()
  step("the paths the kit README names" ${kit_readme} paths ${readme} ${root} --system ${system}
       --bits ${bits} ${ARGN})
  message(STATUS "README: ${step_output}")
endfunction()

# run_readme(<folder> <package>): the kit README's Linux recipes, as written, in an empty
# folder holding the package, with nothing of this build on the search paths.
function(run_readme folder package)
  file(MAKE_DIRECTORY ${folder})
  file(COPY ${package} DESTINATION ${folder})
  set(unpacked ${folder}/unpacked)
  file(MAKE_DIRECTORY ${unpacked})
  step("unpack for the README" ${CMAKE_COMMAND} -E chdir ${unpacked} ${CMAKE_COMMAND} -E tar xf ${package})
  file(GLOB_RECURSE readme ${unpacked}/*/share/doc/TessalDataAPI/README.md)
  step("the README's recipes" ${kit_readme} script ${readme} linux-x86_64)
  file(WRITE ${folder}/recipes.sh "set -ex\n${step_output}")
  file(REMOVE_RECURSE ${unpacked})
  step("the README's recipes, run" ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH
       --unset=PKG_CONFIG_PATH --unset=CMAKE_PREFIX_PATH
       ${CMAKE_COMMAND} -E chdir ${folder} bash recipes.sh)
  # linked_host (CMake, pkg-config) and portable_host print the chain's line, load_by_name
  # the universe's.
  foreach(pattern_count IN ITEMS "options 510050.SH 2024-03-15: close=3"
                                 "convertible bonds on 2024-03-15=1")
    string(REGEX REPLACE "=[0-9]+$" "" pattern "${pattern_count}")
    string(REGEX REPLACE "^.*=" "" expected "${pattern_count}")
    string(REGEX MATCHALL "${pattern}" lines "${step_output}")
    list(LENGTH lines count)
    if(NOT count EQUAL expected)
      message(FATAL_ERROR "the README's recipes printed ${count} lines '${pattern}', not "
                          "${expected}:\n${step_output}")
    endif()
  endforeach()
  message(STATUS "README recipes: linked_host (find_package, pkg-config), load_by_name, portable_host (clang, libc++, pkg-config) ran")
endfunction()

if(WINDOWS)
  set(system windows)
else()
  set(system linux)
endif()
include(${BUILD_DIR}/CPackConfig.cmake)
if(CPACK_PACKAGE_FILE_NAME MATCHES "(x86_64|x64)$")
  set(bits 64)
else()
  set(bits 32)
endif()

if(DEFINED ENV{TESSAL_KIT_PACKAGES})
  # The release's packages of this build, as cpack --preset put them there.
  set(packages $ENV{TESSAL_KIT_PACKAGES})
  file(GLOB archives ${packages}/${CPACK_PACKAGE_FILE_NAME}.tar.gz
                     ${packages}/${CPACK_PACKAGE_FILE_NAME}.zip)
  file(GLOB debs ${packages}/${CPACK_DEBIAN_PACKAGE_NAME}_*.deb)
  if(NOT "DEB" IN_LIST CPACK_GENERATOR)
    set(debs "")
  endif()
  if(NOT archives)
    message(FATAL_ERROR "no ${CPACK_PACKAGE_FILE_NAME} package in ${packages}: pack it first "
                        "(cpack --preset <build>)")
  endif()
else()
  step("cpack" cpack --config ${BUILD_DIR}/CPackConfig.cmake -B ${SCRATCH}/packages)
  file(GLOB archives ${SCRATCH}/packages/*.tar.gz ${SCRATCH}/packages/*.zip)
  file(GLOB debs ${SCRATCH}/packages/*.deb)
  if(NOT archives)
    message(FATAL_ERROR "cpack made no archive:\n${step_output}")
  endif()
endif()

foreach(archive IN LISTS archives)
  get_filename_component(name ${archive} NAME)
  message(STATUS "${name}")
  set(unpacked ${SCRATCH}/unpacked)
  file(MAKE_DIRECTORY ${unpacked})
  step("unpack ${name}" ${CMAKE_COMMAND} -E chdir ${unpacked} ${CMAKE_COMMAND} -E tar xf ${archive})
  string(REGEX REPLACE "\\.(tar\\.gz|zip)$" "" top ${name})
  set(kit ${unpacked}/${top})
  if(NOT IS_DIRECTORY ${kit})
    message(FATAL_ERROR "${name} does not unpack into the folder ${top}")
  endif()
  set(examples ${kit}/share/doc/TessalDataAPI/examples)
  market_dir(${kit} market)

  set(hosts ${SCRATCH}/hosts)
  if(WINDOWS)
    file(GLOB_RECURSE binaries ${kit}/*.dll ${kit}/*.exe)
    foreach(binary IN LISTS binaries)
      step("imports of ${binary}" ${CMAKE_COMMAND} -DLIBRARY=${binary} -DOBJDUMP=${OBJDUMP}
           -DWINDOWS=ON -DIMPORTS_ONLY=ON -P ${CMAKE_CURRENT_LIST_DIR}/check_exports.cmake)
    endforeach()
    file(GLOB toolchain ${examples}/mingw-w64-*.cmake)
    list(APPEND HOST_OPTIONS -DCMAKE_TOOLCHAIN_FILE=${toolchain})
    build_host(linked_host ${examples} ${kit} ${hosts})
    build_host(load_by_name ${examples} ${kit} ${hosts})
    # The linked host with the adapter DLL beside it, the loading one with the kit's bin/
    # on PATH; both with the market's folder on PATH (written as Windows paths).
    file(GLOB adapter ${kit}/bin/TessalDataAPI*.dll)
    list(FILTER adapter EXCLUDE REGEX "_c\\.dll$")
    file(COPY ${adapter} DESTINATION ${hosts}/linked_host)
    expect_line("options 510050.SH 2024-03-15: close" WINEPATH "Z:${market}"
                ${hosts}/linked_host/linked_host.exe)
    expect_line("convertible bonds on 2024-03-15" WINEPATH "Z:${market};Z:${kit}/bin"
                ${hosts}/load_by_name/load_by_name.exe)
  else()
    build_host(linked_host ${examples} ${kit} ${hosts})
    build_host(load_by_name ${examples} ${kit} ${hosts})
    expect_line("options 510050.SH 2024-03-15: close" LD_LIBRARY_PATH ${market}
                ${hosts}/linked_host/linked_host)
    expect_line("convertible bonds on 2024-03-15" LD_LIBRARY_PATH ${market}:${kit}/lib
                ${hosts}/load_by_name/load_by_name)
  endif()
  check_tool(${kit}/bin)
  check_readme(${kit} ${kit} ${system})
  if(name MATCHES "-linux-x86_64\\.tar\\.gz$")
    check_python(${kit}/lib/python3/dist-packages ${kit}/lib/TessalDataAPI/python ${market}
                 ${kit}/bin/tessal)
  else()
    # Elsewhere the package is carried, with the kit's own C library inside it.
    file(GLOB python_library ${kit}/lib/TessalDataAPI/python/tessal/*TessalDataAPI*_c.*)
    if(NOT EXISTS ${kit}/lib/TessalDataAPI/python/tessal/__init__.py OR NOT python_library)
      message(FATAL_ERROR "${name} lacks the Python package with its C library")
    endif()
  endif()
  file(REMOVE_RECURSE ${unpacked} ${hosts})
  if(name MATCHES "-linux-x86_64\\.tar\\.gz$")
    run_readme(${SCRATCH}/readme ${archive})
    file(REMOVE_RECURSE ${SCRATCH}/readme)
  endif()
endforeach()

foreach(deb IN LISTS debs)
  get_filename_component(name ${deb} NAME)
  message(STATUS "${name}")
  set(root ${SCRATCH}/root)
  step("unpack ${name}" dpkg-deb -x ${deb} ${root})
  # Debian's own checks: any error fails (the warnings kept are explained in
  # cmake/TessalPackage.cmake).
  find_program(lintian lintian)
  if(NOT lintian)
    message(FATAL_ERROR "lintian is missing (Debian's package lintian)")
  endif()
  execute_process(COMMAND ${lintian} ${deb} OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(out MATCHES "(^|\n)E: ")
    message(FATAL_ERROR "lintian reports errors on ${name}:\n${out}${err}")
  endif()
  message(STATUS "lintian: no error")
  set(prefix ${root}/usr)
  set(examples ${prefix}/share/doc/TessalDataAPI/examples)
  set(hosts ${SCRATCH}/deb-hosts)
  build_host(linked_host ${examples} ${prefix} ${hosts})
  market_dir(${prefix} market)
  expect_line("options 510050.SH 2024-03-15: close" LD_LIBRARY_PATH ${market}
              ${hosts}/linked_host/linked_host)
  # Without CMake: the compiler and linker flags from pkg-config, the market's folder too.
  set(pkg_config ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${prefix}/lib/pkgconfig pkg-config)
  step("pkg-config" ${pkg_config} --cflags --libs TessalDataAPI)
  separate_arguments(flags UNIX_COMMAND "${step_output}")
  step("pkg-config marketdir" ${pkg_config} --variable=marketdir TessalDataAPI)
  string(STRIP "${step_output}" pc_market)
  step("build linked_host with pkg-config" ${CXX} -std=c++17 -o ${hosts}/pkg_config_host
       ${examples}/linked_host/main.cpp ${flags})
  expect_line("options 510050.SH 2024-03-15: close" LD_LIBRARY_PATH ${pc_market}:${prefix}/lib
              ${hosts}/pkg_config_host)
  # The C++ face, built by clang with libc++ with the flags of TessalDataAPI-c.
  if(CLANGXX)
    step("pkg-config TessalDataAPI-c" ${pkg_config} --cflags --libs TessalDataAPI-c)
    separate_arguments(flags UNIX_COMMAND "${step_output}")
    step("build portable_host with clang, libc++ and pkg-config" ${CLANGXX} -stdlib=libc++
         -std=c++17 -o ${hosts}/portable_host ${examples}/portable_host/main.cpp ${flags})
    expect_line("options 510050.SH 2024-03-15: close" LD_LIBRARY_PATH
                ${pc_market}:${prefix}/lib ${hosts}/portable_host)
  endif()
  check_tool(${prefix}/bin)
  check_readme(${root} ${prefix} linux --deb)
  check_python(${prefix}/lib/python3/dist-packages ${prefix}/lib/TessalDataAPI/python ${market}
               ${prefix}/bin/tessal)
  file(REMOVE_RECURSE ${root} ${hosts})
endforeach()

file(REMOVE_RECURSE ${SCRATCH})
