# shellcheck shell=bash disable=SC2154
# Sourced (with $root set) by the scripts that run node or npm: the project's own Node in
# tools/node, which scripts/install-deps.sh installs only where the machine's node is missing or
# does not fit the page's tools, comes before the machine's. The build looks there first too.
zorvane_node_bin="$root/tools/node/node_modules/.bin"
if [[ -x "$zorvane_node_bin/node" ]]; then
  export PATH="$zorvane_node_bin:$PATH"
fi
