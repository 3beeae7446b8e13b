# Run by `cmake --install`: writes the launcher for the prefix being installed into, from
# ZORVANE_LAUNCHER_TEMPLATE as share/applications/ZORVANE_LAUNCHER_NAME.
set(ZORVANE_BIN_DIR "${CMAKE_INSTALL_PREFIX}/bin")
# The Exec line holds the path in double quotes; characters that would need escaping there are
# refused rather than written wrong.
string(REGEX MATCH "[\"`$\\%\n]" unsafe "${ZORVANE_BIN_DIR}")
if(unsafe)
  message(FATAL_ERROR "the launcher cannot name a program under ${CMAKE_INSTALL_PREFIX}")
endif()
set(entry "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/applications/${ZORVANE_LAUNCHER_NAME}")
message(STATUS "Installing: ${entry}")
configure_file("${ZORVANE_LAUNCHER_TEMPLATE}" "${entry}" @ONLY)
