// The strip's answers as they arrive, kept outside React. An answer a second mostly brings new
// readings (CPU, memory, disk, the two rates) and a new sample time, and nothing else: the view
// renders again only when the rest changes, and the parts that draw a reading write each new
// one straight onto the elements it changes. A render every second would keep the page's
// script engine compiling and collecting at rest for no change a user could tell apart.
import { isSampleFresh } from '../../lib/format';
import type { MonitorData, PerformanceSnapshot } from '../../lib/types';

export type Reading = 'cpuPercent' | 'memoryPercent' | 'diskPercent' | 'uploadBytesPerSecond' | 'downloadBytesPerSecond';

const READINGS: readonly Reading[] = [
  'cpuPercent',
  'memoryPercent',
  'diskPercent',
  'uploadBytesPerSecond',
  'downloadBytesPerSecond',
];

export function isDrawableNumber(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value);
}

export interface AnswerShape {
  // The answer with each reading reduced to whether it holds a number, and the sample time to
  // whether it is fresh: two answers of one key render the same elements, apart from the
  // readings written onto them.
  key: string;
  fresh: boolean;
}

// What the view renders from an answer at `now`.
export function answerShape(data: MonitorData, now: number): AnswerShape {
  const sample: PerformanceSnapshot | undefined = data.performance;
  const fresh = isSampleFresh(sample, now);
  const performance: Record<string, unknown> = { errors: sample?.errors ?? null, fresh };
  for (const reading of READINGS) performance[reading] = isDrawableNumber(sample?.[reading]);
  return { key: JSON.stringify({ ...data, performance }), fresh };
}

export class AnswerFeed {
  private answer: MonitorData | undefined;
  private readonly listeners = new Set<() => void>();

  get latest(): MonitorData | undefined {
    return this.answer;
  }

  reading(name: Reading): number | null | undefined {
    return this.answer?.performance?.[name];
  }

  publish(answer: MonitorData): void {
    this.answer = answer;
    this.listeners.forEach((listener) => listener());
  }

  // Calls `listener` after each answer; returns what stops it.
  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }
}

// Sets an attribute or a text only when it differs, so that an unchanged reading touches
// nothing on screen.
export function writeAttribute(element: Element | null | undefined, name: string, value: string): void {
  if (element && element.getAttribute(name) !== value) element.setAttribute(name, value);
}

// A lone text node is changed in place: the element keeps the node React rendered, so a later
// render changes what is on screen, and no node is made anew.
export function writeText(element: Element | null | undefined, value: string): void {
  if (!element) return;
  const only = element.firstChild;
  if (only instanceof Text && only.nextSibling === null) {
    if (only.data !== value) only.data = value;
  } else if (element.textContent !== value) {
    element.textContent = value;
  }
}
