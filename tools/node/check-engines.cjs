// check-engines.cjs [--version V] LOCK_FILE...: whether this node (or Node V) fits the `engines`
// ranges of every package the npm lock files install on this platform. Exit 0 when it fits;
// 3 when not, with one line on stdout that names a package it does not fit and the Node
// versions that fit them all; 2 when a lock file or a range cannot be read. (A node that
// cannot run this at all ends with 1.)
//
// Written for old nodes too (no arrow functions, no template strings): the machine's node may
// be as old as Debian's, and it must be able to say that it is too old.
"use strict";
var fs = require("fs");

var args = process.argv.slice(2);
var version = process.versions.node;
if (args[0] === "--version") {
  version = String(args[1] || "").replace(/^v/, "");
  args = args.slice(2);
}

function parse(text) {
  var m = /^v?(\d+)\.(\d+)\.(\d+)/.exec(text);
  return m ? [Number(m[1]), Number(m[2]), Number(m[3])] : null;
}
function compare(a, b) {
  for (var i = 0; i < 3; i++) {
    if (a[i] !== b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}
function show(v) {
  return v.join(".");
}

// One comparator of a range as a list of [operator, version] bounds: "^20.19.0", ">= 18",
// "20", "1.x", "*". A partial version stands for the whole line it names.
function bounds(op, text) {
  var m = /^v?(\d+|[xX*])(?:\.(\d+|[xX*]))?(?:\.(\d+|[xX*]))?(?:-[0-9A-Za-z.-]+)?$/.exec(text);
  if (!m) return null;
  var parts = [m[1], m[2], m[3]];
  var given = 0;
  while (given < 3 && parts[given] !== undefined && !/^[xX*]$/.test(parts[given])) given++;
  var v = [0, 1, 2].map(function (i) {
    return i < given ? Number(parts[i]) : 0;
  });
  // The first version past the line the partial version names.
  function past(depth) {
    if (depth === 0) return null;
    var next = v.slice(0, depth);
    next[depth - 1]++;
    while (next.length < 3) next.push(0);
    return next;
  }
  var upper;
  switch (op) {
    case "^":
      var lead = 0;
      while (lead < given - 1 && v[lead] === 0) lead++;
      upper = past(given === 0 ? 0 : lead + 1);
      return upper ? [[">=", v], ["<", upper]] : [[">=", v]];
    case "~":
      upper = past(given === 0 ? 0 : Math.min(given, 2) === 1 ? 1 : 2);
      return upper ? [[">=", v], ["<", upper]] : [[">=", v]];
    case "":
    case "=":
      upper = past(given);
      if (given === 3) return [["=", v]];
      return upper ? [[">=", v], ["<", upper]] : [];
    case ">=":
      return [[">=", v]];
    case ">":
      return given === 3 ? [[">", v]] : given === 0 ? [["<", [0, 0, 0]]] : [[">=", past(given)]];
    case "<=":
      return given === 3 ? [["<=", v]] : given === 0 ? [] : [["<", past(given)]];
    case "<":
      return [["<", v]];
  }
  return null;
}

// A range ("^20.19.0 || >=22.12.0") as a list of alternatives, each a list of bounds.
function readRange(range) {
  return String(range)
    .split("||")
    .map(function (alternative) {
      var text = alternative.trim();
      var hyphen = /^(\S+)\s+-\s+(\S+)$/.exec(text);
      if (hyphen) {
        var low = bounds(">=", hyphen[1]);
        var high = bounds("<=", hyphen[2]);
        return low && high ? low.concat(high) : null;
      }
      var list = [];
      var tokens = text.replace(/(>=|<=|>|<|=|\^|~)\s+/g, "$1").split(/\s+/);
      for (var i = 0; i < tokens.length; i++) {
        if (tokens[i] === "") continue;
        var m = /^(>=|<=|>|<|=|\^|~)?(.*)$/.exec(tokens[i]);
        var b = bounds(m[1] || "", m[2]);
        if (!b) return null;
        list = list.concat(b);
      }
      return list;
    });
}

function holds(bound, v) {
  var c = compare(v, bound[1]);
  switch (bound[0]) {
    case ">=":
      return c >= 0;
    case ">":
      return c > 0;
    case "<=":
      return c <= 0;
    case "<":
      return c < 0;
    default:
      return c === 0;
  }
}
function fits(alternatives, v) {
  return alternatives.some(function (list) {
    return list.every(function (bound) {
      return holds(bound, v);
    });
  });
}

function fail(message) {
  process.stderr.write("check-engines: " + message + "\n");
  process.exit(2);
}

var current = parse(version);
if (!current) fail("no Node version in " + JSON.stringify(version));

// Every installed package's range, the platform's optional packages for other systems aside.
var wanted = [];
args.forEach(function (file) {
  var lock;
  try {
    lock = JSON.parse(fs.readFileSync(file, "utf8"));
  } catch (e) {
    fail("cannot read " + file + ": " + e.message);
  }
  var packages = lock.packages || {};
  Object.keys(packages).forEach(function (path) {
    var entry = packages[path];
    var range = entry.engines && entry.engines.node;
    if (!range) return;
    if (entry.os && entry.os.indexOf(process.platform) < 0) return;
    if (entry.cpu && entry.cpu.indexOf(process.arch) < 0) return;
    var alternatives = readRange(range);
    if (alternatives.some(function (a) {
      return a === null;
    })) {
      fail("cannot read the node range " + JSON.stringify(range) + " of " + (path || file));
    }
    var name = entry.name || path.replace(/^.*node_modules\//, "") || file;
    wanted.push({ name: name + "@" + entry.version, range: range, alternatives: alternatives });
  });
});

function fitsAll(v) {
  return wanted.every(function (w) {
    return fits(w.alternatives, v);
  });
}

// The versions that fit them all, told the way a range is: the lowest fitting version of each
// release line, and the open end. Only the versions the ranges name can start or end a stretch
// of fitting ones, so those are the ones tried.
function fittingVersions() {
  var seen = {};
  var candidates = [[999, 0, 0]];
  wanted.forEach(function (w) {
    w.alternatives.forEach(function (list) {
      list.forEach(function (bound) {
        var v = bound[1];
        [v, [v[0], v[1], v[2] + 1]].forEach(function (c) {
          if (!seen[show(c)]) {
            seen[show(c)] = true;
            candidates.push(c);
          }
        });
      });
    });
  });
  candidates.sort(compare);
  var i = candidates.length - 1;
  var open = null;
  while (i >= 0 && fitsAll(candidates[i])) open = candidates[i--];
  var parts = [];
  var lastMajor = -1;
  for (var j = 0; j <= i; j++) {
    var c = candidates[j];
    if (c[0] !== lastMajor && fitsAll(c)) {
      parts.push("^" + show(c));
      lastMajor = c[0];
    }
  }
  if (open) parts.push(">=" + show(open));
  return parts.length ? parts.join(" || ") : "none";
}

var misfits = wanted.filter(function (w) {
  return !fits(w.alternatives, current);
});
if (misfits.length === 0) process.exit(0);
var count = misfits.length === 1 ? "1 locked package" : misfits.length + " locked packages";
process.stdout.write(
  "node v" + show(current) + " does not fit " + count + " (such as " + misfits[0].name + ": " +
    misfits[0].range + "); they need Node " + fittingVersions() + "\n"
);
process.exit(3);
