// The page's side of the bridge holds to the one table of it, src/lib/bridge-contract.json.
// Its records, event names and payloads and the commands' argument and answer types are
// written from the table (scripts/generate-contract.mjs), so the compiler holds the page to
// those; what it cannot see is checked here: a wrapper for every command of the table, the
// argument values each one sends and the keys of its sample answer, the window operations the
// page calls, and a listener for every event. The core's side is checked against the same table
// by tests/app/bridge_contract_test.cpp.
import ts from 'typescript';
import { afterEach, describe, expect, it } from 'vitest';
import contract from '../src/lib/bridge-contract.json';
import { appWindow, type ShellBridge } from '../src/lib/bridge';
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
  windowOperations: Command[];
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
    case 'f64':
      return typeof value === 'number' ? [] : [`not a number: ${String(value)}`];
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

// How each window operation is called; every operation of appWindow has its line.
const windowCalls: Record<keyof typeof appWindow, () => Promise<unknown>> = {
  setSize: () => appWindow.setSize(360, 520),
  setPosition: () => appWindow.setPosition(-12, 1040),
  center: () => appWindow.center(),
  setAlwaysOnTop: () => appWindow.setAlwaysOnTop(true),
  setAlwaysOnBottom: () => appWindow.setAlwaysOnBottom(false),
  outerSize: () => appWindow.outerSize(),
  outerPosition: () => appWindow.outerPosition(),
  minimize: () => appWindow.minimize(),
  close: () => appWindow.close(),
  startDragging: () => appWindow.startDragging(),
  currentMonitor: () => appWindow.currentMonitor(),
  onMoved: () => appWindow.onMoved(() => {}),
  onCloseRequested: () => appWindow.onCloseRequested(() => {}),
};

describe('the window operations', () => {
  afterEach(() => injectBridge(null));

  it("are the table's, each with the argument keys and types of the table", async () => {
    const sent: { cmd: string; args: Record<string, unknown> }[] = [];
    injectBridge({
      label: 'main',
      async invoke(cmd, args) {
        sent.push({ cmd, args: args ?? {} });
        return null;
      },
      async listen() {
        return async () => {};
      },
    });
    for (const call of Object.values(windowCalls)) await call();
    const prefix = 'plugin:window|';
    expect(sent.every((s) => s.cmd.startsWith(prefix)), JSON.stringify(sent)).toBe(true);
    const names = sent.map((s) => s.cmd.slice(prefix.length));
    expect(names.sort()).toEqual(table.windowOperations.map((o) => o.name).sort());
    for (const { cmd, args } of sent) {
      const operation = table.windowOperations.find((o) => prefix + o.name === cmd)!;
      expect(Object.keys(args).sort(), cmd).toEqual(operation.args.map((a) => a.key).sort());
      for (const arg of operation.args) {
        expect(argumentProblems(arg.type, args[arg.key]), `${cmd} ${arg.key}`).toEqual([]);
      }
    }
  });
});

// The constants of the core's events that a call of listenToCore names as its event in
// `sources` (path to text), read by the TypeScript compiler, so a call wrapped over lines counts.
function listenedConstants(sources: Record<string, string>): Set<string> {
  const found = new Set<string>();
  for (const [path, text] of Object.entries(sources)) {
    const file = ts.createSourceFile(path, text, ts.ScriptTarget.Latest, true);
    const visit = (node: ts.Node) => {
      if (ts.isCallExpression(node) && node.expression.getText() === 'listenToCore') {
        const event = node.arguments[0];
        if (event && ts.isIdentifier(event)) found.add(event.text);
      }
      ts.forEachChild(node, visit);
    };
    visit(file);
  }
  return found;
}

// An event nobody listens for is one the core sends for nothing.
describe('every core event', () => {
  it('is listened for by a view', () => {
    const sources = import.meta.glob<string>('../src/**/*.{ts,tsx}', {
      query: '?raw',
      import: 'default',
      eager: true,
    });
    const listened = listenedConstants(sources);
    const constants = Object.entries(events).filter(([key]) => key.endsWith('_EVENT'));
    expect(constants.map(([, name]) => name)).toEqual(table.events.map((e) => e.name));
    for (const [constant, name] of constants) {
      expect(listened.has(constant), `${name} has no listener`).toBe(true);
    }
  });
});

describe('the listener search', () => {
  it('finds a call however it is wrapped, and not one in a comment', () => {
    const source = [
      '// listenToCore(OPEN_LEDGER_EVENT, () => {})',
      'add(',
      '  listenToCore(',
      '    USAGE_UPDATED_EVENT,',
      '    () => void poll(),',
      '  ),',
      ');',
    ].join('\n');
    expect([...listenedConstants({ 'wrapped.ts': source })]).toEqual(['USAGE_UPDATED_EVENT']);
  });
});
