# Configures and builds a host project as a host of another toolchain would: its own build
# folder, its own compiler and flags.
# cmake -DSOURCE=<dir> -DBINARY=<dir> "-DOPTIONS=<-Dcache options;...>" -P build_host_project.cmake
file(REMOVE_RECURSE ${BINARY})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} ${OPTIONS}
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY} COMMAND_ERROR_IS_FATAL ANY)
