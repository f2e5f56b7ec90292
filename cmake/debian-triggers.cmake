# Run by CPack after it built the Debian package (CPACK_PACKAGE_FILES): the package's
# libraries lie in /usr/lib, for which CPack writes postinst and postrm scripts that call
# ldconfig. Debian asks for an ldconfig trigger instead, which dpkg runs once per
# installation run; the package is rebuilt with the trigger and without the scripts.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  set(tree "${CPACK_TOPLEVEL_DIRECTORY}/with-trigger")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb -R "${package}" "${tree}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-deb -R ${package} failed (${status})")
  endif()
  file(REMOVE "${tree}/DEBIAN/postinst" "${tree}/DEBIAN/postrm")
  file(WRITE "${tree}/DEBIAN/triggers" "activate-noawait ldconfig\n")
  execute_process(COMMAND dpkg-deb --root-owner-group -b "${tree}" "${package}"
                  OUTPUT_QUIET RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-deb -b ${package} failed (${status})")
  endif()
  file(REMOVE_RECURSE "${tree}")
endforeach()
