# The node and npm the build and the tests run, found once at configure time and named by their
# absolute paths, so that a plain `ctest` runs the same ones whatever PATH it is started with:
# the project's pinned Node in tools/node (scripts/install-deps.sh puts it there where the
# machine's node is missing or does not fit), else the machine's. Either must fit the `engines`
# of the packages the page's and the test tools' lock files install.
#
# ZORVANE_NODE, ZORVANE_NPM: the programs. ZORVANE_NODE_PATH: an ENVIRONMENT_MODIFICATION entry
# that puts their folder first on PATH, for the programs they start by name (npm's scripts, the
# page's tools and the Codex CLI run `node` through `#!/usr/bin/env node`). ZORVANE_NODE_ENV: a
# command prefix that does the same for a build step.
get_filename_component(_zorvane_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(_zorvane_pinned_bin "${_zorvane_root}/tools/node/node_modules/.bin")

find_program(ZORVANE_NODE node PATHS "${_zorvane_pinned_bin}" NO_DEFAULT_PATH NO_CACHE)
if(NOT ZORVANE_NODE)
  find_program(ZORVANE_NODE node NO_CACHE)
endif()
if(NOT ZORVANE_NODE)
  message(FATAL_ERROR "No node found. scripts/install-deps.sh installs one (into tools/node/).")
endif()
get_filename_component(_zorvane_node_dir "${ZORVANE_NODE}" DIRECTORY)
# The npm beside that node, else the first on PATH.
find_program(ZORVANE_NPM npm PATHS "${_zorvane_node_dir}" NO_DEFAULT_PATH NO_CACHE)
if(NOT ZORVANE_NPM)
  find_program(ZORVANE_NPM npm NO_CACHE)
endif()
if(NOT ZORVANE_NPM)
  message(FATAL_ERROR "${ZORVANE_NODE} has no npm beside it and none is on PATH. scripts/"
                      "install-deps.sh installs the project's Node and npm into tools/node/.")
endif()

set(_zorvane_lock_files)
foreach(lock web/package-lock.json tests/tools/package-lock.json)
  if(EXISTS "${_zorvane_root}/${lock}")
    list(APPEND _zorvane_lock_files "${_zorvane_root}/${lock}")
  endif()
endforeach()
execute_process(
  COMMAND "${ZORVANE_NODE}" "${_zorvane_root}/tools/node/check-engines.cjs" ${_zorvane_lock_files}
  RESULT_VARIABLE _zorvane_node_fits
  OUTPUT_VARIABLE _zorvane_node_misfit
  ERROR_VARIABLE _zorvane_node_misfit
  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_STRIP_TRAILING_WHITESPACE)
if(NOT _zorvane_node_fits EQUAL 0)
  message(FATAL_ERROR "${ZORVANE_NODE}: ${_zorvane_node_misfit}\n"
                      "scripts/install-deps.sh installs the project's pinned Node into "
                      "tools/node/, which the build then takes.")
endif()

set(ZORVANE_NODE_PATH "PATH=path_list_prepend:${_zorvane_node_dir}")
set(ZORVANE_NODE_ENV ${CMAKE_COMMAND} -E env --modify "${ZORVANE_NODE_PATH}")
