// The page's side of the bridge holds to the one table of it, src/lib/bridge-contract.json:
// the command each wrapper sends, with the argument keys and types of the table; the reply type
// each wrapper declares and the keys of its sample answer; the events and their payload types;
// the records of lib/types. The core's side is checked against the same table by
// tests/app/bridge_contract_test.cpp.
import ts from 'typescript';
import { afterEach, describe, expect, it } from 'vitest';
import contract from '../src/lib/bridge-contract.json';
import * as bridgeModule from '../src/lib/bridge';
import type { ShellBridge } from '../src/lib/bridge';
import * as commands from '../src/lib/commands';
import * as events from '../src/lib/events';
import { sampleSettings } from '../src/lib/samples';
import { injectBridge, standInSampleShell } from './testing/injectBridge';

interface Command {
  name: string;
  args: { key: string; type: string }[];
  reply: string;
}
const table = contract as {
  commands: Command[];
  events: { name: string; payload: string }[];
  windowEvents: { name: string; payload: string }[];
  aliases: Record<string, string>;
  records: Record<string, Record<string, string>>;
};

// How each wrapper is called; every wrapper of lib/commands has its line.
const wrapperCalls: Record<keyof typeof commands, () => Promise<unknown>> = {
  getDashboard: () => commands.getDashboard(),
  getMonitorData: () => commands.getMonitorData(),
  saveMonitorPosition: () => commands.saveMonitorPosition(-12, 1040),
  refreshPricing: () => commands.refreshPricing(),
  listReceipts: () => commands.listReceipts({ page: 2, pageSize: 30, project: 'zor' }),
  initializeHistory: () => commands.initializeHistory('30d', true),
  saveSettings: () => commands.saveSettings(sampleSettings),
  syncAutostart: () => commands.syncAutostart(true),
  openWorkspace: () => commands.openWorkspace('settings'),
  closeWorkspace: () => commands.closeWorkspace(),
  sendSoundEffect: () => commands.sendSoundEffect('modern-print-start'),
  getAppVersion: () => commands.getAppVersion(),
  reimportHistory: () => commands.reimportHistory(),
  rebuildHistory: () => commands.rebuildHistory(),
  cancelHistoryImport: () => commands.cancelHistoryImport(),
  checkForUpdate: () => commands.checkForUpdate(),
  downloadUpdate: () => commands.downloadUpdate('0.3.0'),
  installUpdate: () => commands.installUpdate('0.3.0'),
};

// The framework's own operations are the desktop's, not the core's.
const isFrameworkOperation = (cmd: string) => cmd.startsWith('plugin:');

interface Sent {
  wrapper: string;
  cmd: string;
  args: Record<string, unknown> | undefined;
}

async function sendEveryWrapper(): Promise<Sent[]> {
  const sent: Sent[] = [];
  let wrapper = '';
  const bridge: ShellBridge = {
    label: 'main',
    async invoke(cmd, args) {
      sent.push({ wrapper, cmd, args });
      return null;
    },
    async listen() {
      return async () => {};
    },
  };
  injectBridge(bridge);
  for (const [name, call] of Object.entries(wrapperCalls)) {
    wrapper = name;
    await call();
  }
  return sent.filter((s) => !isFrameworkOperation(s.cmd));
}

function fieldsOf(record: string): { name: string; type: string; optional: boolean }[] {
  return Object.entries(table.records[record] ?? {}).map(([key, type]) => ({
    name: key.replace(/\?$/, ''),
    type,
    optional: key.endsWith('?'),
  }));
}

// The record a field's type names ("Receipt[]", "UsageWindow | null": the record), if any.
function recordNamed(type: string): string | null {
  const bare = type.replace(/ \| null$/, '').replace(/\[\]$/, '');
  return bare in table.records ? bare : null;
}

// The keys of `value` and of the records inside it are the table's.
function keyProblems(record: string, value: unknown, where: string): string[] {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) {
    return [`${where} is not an object`];
  }
  const object = value as Record<string, unknown>;
  const fields = fieldsOf(record);
  const problems: string[] = [];
  for (const key of Object.keys(object)) {
    if (!fields.some((f) => f.name === key)) problems.push(`${where} has ${key}, not in the table`);
  }
  for (const field of fields) {
    const member = object[field.name];
    if (member === undefined) {
      if (!field.optional) problems.push(`${where} has no ${field.name}`);
      continue;
    }
    const inner = recordNamed(field.type);
    if (!inner || member === null) continue;
    const items = Array.isArray(member) ? member : [member];
    items.forEach((item) => problems.push(...keyProblems(inner, item, `${where}.${field.name}`)));
  }
  return problems;
}

function argumentProblems(type: string, value: unknown): string[] {
  switch (type) {
    case 'string':
      return typeof value === 'string' ? [] : [`not a string: ${String(value)}`];
    case 'boolean':
      return typeof value === 'boolean' ? [] : [`not a boolean: ${String(value)}`];
    case 'i32':
      return Number.isInteger(value) ? [] : [`not a whole number: ${String(value)}`];
    default:
      return keyProblems(type, value, type);
  }
}

describe('the commands', () => {
  afterEach(() => injectBridge(null));

  it('are sent by the wrappers, one wrapper each, all of the table', async () => {
    const sent = await sendEveryWrapper();
    expect(sent.map((s) => s.cmd).sort()).toEqual(table.commands.map((c) => c.name).sort());
  });

  it('carry the argument keys of the table, of its types', async () => {
    for (const { cmd, args } of await sendEveryWrapper()) {
      const command = table.commands.find((c) => c.name === cmd)!;
      const given = args ?? {};
      expect(Object.keys(given).sort(), cmd).toEqual(command.args.map((a) => a.key).sort());
      for (const arg of command.args) {
        expect(argumentProblems(arg.type, given[arg.key]), `${cmd} ${arg.key}`).toEqual([]);
      }
    }
  });

  it('have sample answers with the keys of the reply record', async () => {
    const sent = await sendEveryWrapper();
    standInSampleShell();
    for (const { wrapper, cmd } of sent) {
      const reply = table.commands.find((c) => c.name === cmd)!.reply;
      const answer = await wrapperCalls[wrapper as keyof typeof commands]();
      if (reply in table.records) {
        expect(keyProblems(reply, answer, cmd), cmd).toEqual([]);
      } else if (reply === 'null') {
        expect(answer, cmd).toBeUndefined();
      } else {
        expect(typeof answer, cmd).toBe(reply);
      }
    }
  });
});

describe('the events', () => {
  it('are the core events of the table, in its order, and the window events', () => {
    const names = Object.entries(events)
      .filter(([key]) => key.endsWith('_EVENT'))
      .map(([, value]) => value);
    expect(names).toEqual(table.events.map((e) => e.name));
    expect([bridgeModule.MOVED_EVENT, bridgeModule.CLOSE_REQUESTED_EVENT]).toEqual(
      table.windowEvents.map((e) => e.name),
    );
  });
});

// An event nobody listens for is one the core sends for nothing.
describe('every core event', () => {
  it('is listened for by a view', () => {
    const sources = Object.values(
      import.meta.glob('../src/**/*.{ts,tsx}', { query: '?raw', import: 'default', eager: true }),
    ).join('\n');
    const constants = Object.entries(events).filter(([key]) => key.endsWith('_EVENT'));
    for (const [constant, name] of constants) {
      expect(sources.includes(`listenToCore(${constant},`), `${name} has no listener`).toBe(true);
    }
  });
});

// The declarations of a page file, read by the TypeScript compiler.
function sourceFile(path: string): ts.SourceFile {
  const file = decodeURIComponent(new URL(`../src/lib/${path}`, import.meta.url).pathname);
  const text = ts.sys.readFile(file);
  if (text === undefined) throw new Error(`cannot read ${file}`);
  return ts.createSourceFile(file, text, ts.ScriptTarget.Latest, true);
}

// A type as written, with one kind of quote and single spaces.
const typeText = (node: ts.Node | undefined) =>
  (node?.getText() ?? '').replace(/"/g, "'").replace(/\s+/g, ' ');

// The name of a member, a computed one (`[MOVED_EVENT]`) by the constant's value.
function memberName(member: ts.TypeElement, constants: Record<string, unknown>): string {
  const name = member.name!;
  if (ts.isComputedPropertyName(name)) return String(constants[name.expression.getText()]);
  return name.getText().replace(/^'|'$/g, '');
}

// Each member of interface `name`, as "key: type" ("key?: type" when it may be left out).
function interfaceMembers(
  file: ts.SourceFile,
  name: string,
  constants: Record<string, unknown> = {},
): string[] | null {
  const declaration = file.statements.find(
    (s): s is ts.InterfaceDeclaration => ts.isInterfaceDeclaration(s) && s.name.text === name,
  );
  if (!declaration) return null;
  return declaration.members.filter(ts.isPropertySignature).map((member) => {
    const optional = member.questionToken ? '?' : '';
    return `${memberName(member, constants)}${optional}: ${typeText(member.type)}`;
  });
}

const tableMembers = (fields: Record<string, string>) =>
  Object.entries(fields).map(([key, type]) => `${key}: ${type}`);

describe('the page declares', () => {
  it('the records of the table in lib/types, field by field', () => {
    const types = sourceFile('types.ts');
    for (const [record, fields] of Object.entries(table.records)) {
      expect(interfaceMembers(types, record), record).toEqual(tableMembers(fields));
    }
    for (const [alias, type] of Object.entries(table.aliases)) {
      const declaration = types.statements.find(
        (s): s is ts.TypeAliasDeclaration => ts.isTypeAliasDeclaration(s) && s.name.text === alias,
      );
      expect(typeText(declaration?.type), alias).toBe(type);
    }
  });

  it('the reply type of the table on each wrapper', async () => {
    const file = sourceFile('commands.ts');
    const declared = new Map<string, string>();
    for (const statement of file.statements) {
      if (!ts.isVariableStatement(statement)) continue;
      for (const variable of statement.declarationList.declarations) {
        const init = variable.initializer;
        if (init && ts.isArrowFunction(init)) declared.set(variable.name.getText(), typeText(init.type));
      }
    }
    for (const { wrapper, cmd } of await sendEveryWrapper()) {
      const reply = table.commands.find((c) => c.name === cmd)!.reply;
      expect(declared.get(wrapper), wrapper).toBe(`Promise<${reply === 'null' ? 'void' : reply}>`);
    }
    injectBridge(null);
  });

  it('the payload type of the table for each event', () => {
    const core = interfaceMembers(sourceFile('events.ts'), 'CoreEventPayloads', events);
    expect(core).toEqual(table.events.map((e) => `${e.name}: ${e.payload}`));
    const own = interfaceMembers(sourceFile('bridge.ts'), 'WindowEventPayloads', bridgeModule);
    expect(own).toEqual(table.windowEvents.map((e) => `${e.name}: ${e.payload}`));
  });
});
