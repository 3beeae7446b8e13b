// Writes both sides' declarations of the page bridge from its one table, src/lib/bridge-contract.json,
// so that neither side can name a command, an event or a record field the other does not know:
//   - the page's records, event names and payload map, command and window-operation maps into
//     src/lib/generated/ (run before the page's build, tests and lint; see package.json);
//   - with --cpp FILE, the core's event name constants and command names as a C++ header
//     (run by src/records/CMakeLists.txt at build time).
// A file whose text is unchanged is left alone, so nothing that depends on it is rebuilt.
// Usage: node scripts/generate-contract.mjs [--cpp FILE]
import { mkdirSync, readFileSync, renameSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';

const web = join(import.meta.dirname, '..');
const table = JSON.parse(readFileSync(join(web, 'src/lib/bridge-contract.json'), 'utf8'));
const header = 'Generated from web/src/lib/bridge-contract.json by web/scripts/generate-contract.mjs: do not edit.';

function write(file, text) {
  let old = null;
  try {
    old = readFileSync(file, 'utf8');
  } catch {
    // not written yet
  }
  if (old === text) return;
  mkdirSync(dirname(file), { recursive: true });
  // Written whole and then renamed: a build that reads the file meanwhile sees the old or the new.
  const temporary = `${file}.${process.pid}.tmp`;
  writeFileSync(temporary, text);
  renameSync(temporary, file);
}

// "receipt-created" -> ["receipt", "created"]; "zorvane://close-requested" -> ["close", "requested"].
const words = (name) => name.replace(/^zorvane:\/\//, '').split(/[-_]/);
const upperSnake = (name) => words(name).map((w) => w.toUpperCase()).join('_');
const pascal = (name) => words(name).map((w) => w[0].toUpperCase() + w.slice(1)).join('');
// An event's constant is named after the event, or after the table's "constant" where the name
// does not read as one ("zorvane://move" is MOVED_EVENT).
const eventConstant = (event) => `${upperSnake(event.constant ?? event.name)}_EVENT`;

// The table's argument types as the page writes them.
const argumentTypes = { i32: 'number', f64: 'number' };
const pageType = (type) => argumentTypes[type] ?? type;

// The records and aliases a type names ("Receipt[]", "UsageWindow | null": Receipt, UsageWindow).
const declared = new Set([...Object.keys(table.records), ...Object.keys(table.aliases)]);
const namedTypes = (types) =>
  [...new Set(types.flatMap((type) => type.match(/[A-Za-z_]\w*/g) ?? []))].filter((n) => declared.has(n)).sort();

function typeImport(types) {
  const names = namedTypes(types);
  return names.length ? `import type { ${names.join(', ')} } from './records';\n\n` : '';
}

function records() {
  const lines = [`// ${header}`, '// The records the page exchanges with the core, in their JSON form.', ''];
  for (const [alias, type] of Object.entries(table.aliases)) lines.push(`export type ${alias} = ${type};`, '');
  for (const [record, fields] of Object.entries(table.records)) {
    lines.push(`export interface ${record} {`);
    for (const [key, type] of Object.entries(fields)) lines.push(`  ${key}: ${type};`);
    lines.push('}', '');
  }
  return lines.join('\n');
}

// The constants of `events` and the interface from each one's name to its payload.
function eventDeclarations(events, payloads) {
  const lines = [];
  for (const event of events) {
    lines.push(`// ${event.about}`, `export const ${eventConstant(event)} = '${event.name}';`);
  }
  lines.push('', `export interface ${payloads} {`);
  for (const event of events) lines.push(`  [${eventConstant(event)}]: ${event.payload};`);
  lines.push('}', '');
  return lines.join('\n');
}

// The argument object (undefined for none) and the answer of each of `operations`, by name.
function callMaps(operations, args, replies) {
  const lines = [`export interface ${args} {`];
  for (const { name, args: list } of operations) {
    const members = list.map((a) => `${a.key}: ${pageType(a.type)}`).join('; ');
    lines.push(`  ${name}: ${list.length ? `{ ${members} }` : 'undefined'};`);
  }
  lines.push('}', '', `export interface ${replies} {`);
  for (const { name, reply } of operations) lines.push(`  ${name}: ${reply};`);
  lines.push('}', '');
  return lines.join('\n');
}

const callTypes = (operations) => operations.flatMap((o) => [o.reply, ...o.args.map((a) => a.type)]);

function events() {
  return (
    `// ${header}\n// The events the core sends to every page.\n` +
    typeImport(table.events.map((e) => e.payload)) +
    eventDeclarations(table.events, 'CoreEventPayloads')
  );
}

function commands() {
  return (
    `// ${header}\n// The core's commands: the argument object and the answer of each.\n` +
    typeImport(callTypes(table.commands)) +
    callMaps(table.commands, 'CommandArgs', 'CommandReplies') +
    '\nexport type CommandName = keyof CommandReplies;\n'
  );
}

function windowSide() {
  return (
    `// ${header}\n// The window's own events (registered on one window only) and the window operations the\n` +
    '// page calls ("plugin:window|{name}").\n' +
    typeImport([...table.windowEvents.map((e) => e.payload), ...callTypes(table.windowOperations)]) +
    eventDeclarations(table.windowEvents, 'WindowEventPayloads') +
    '\n' +
    callMaps(table.windowOperations, 'WindowOperationArgs', 'WindowOperationReplies') +
    '\nexport type WindowOperation = keyof WindowOperationReplies;\n'
  );
}

function cppHeader() {
  const guard = 'ZORVANE_RECORDS_BRIDGE_CONTRACT_GENERATED_H_';
  const list = (names) => names.map((n) => `    ${n},`).join('\n');
  const eventConstants = table.events.map((e) => `k${pascal(e.name)}Event`);
  return [
    `// ${header}`,
    `#ifndef ${guard}`,
    `#define ${guard}`,
    '',
    '#include <array>',
    '#include <string_view>',
    '',
    'namespace zorvane {',
    '',
    ...table.events.flatMap((e, i) => [
      `// ${e.about} Payload: ${e.payload}.`,
      `inline constexpr std::string_view ${eventConstants[i]} = "${e.name}";`,
    ]),
    '',
    '// Every event the core sends, in the table\'s order.',
    `inline constexpr std::array<std::string_view, ${eventConstants.length}> kPageEvents = {`,
    list(eventConstants),
    '};',
    '',
    '// The commands the pages call, in the table\'s order.',
    `inline constexpr std::array<std::string_view, ${table.commands.length}> kBridgeCommands = {`,
    list(table.commands.map((c) => `"${c.name}"`)),
    '};',
    '',
    '}  // namespace zorvane',
    '',
    `#endif  // ${guard}`,
    '',
  ].join('\n');
}

const cpp = process.argv.indexOf('--cpp');
if (cpp >= 0) {
  write(process.argv[cpp + 1], cppHeader());
} else {
  const out = join(web, 'src/lib/generated');
  write(join(out, 'records.ts'), records());
  write(join(out, 'events.ts'), events());
  write(join(out, 'commands.ts'), commands());
  write(join(out, 'window.ts'), windowSide());
}
