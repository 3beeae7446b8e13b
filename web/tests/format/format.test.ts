import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { ZONE_FREE_CASES, ZONED_CASES } from './cases';
import { runCase } from './run-case';

describe('display formats in every zone', () => {
  it.each(ZONE_FREE_CASES.map((c) => [runCase(c).label, c] as const))('%s', (_label, c) => {
    const outcome = runCase(c);
    expect(outcome.got).toBe(outcome.want);
  });
});

// Node reads TZ again whenever it changes, so each zone's cases run under that zone.
describe.each(Object.keys(ZONED_CASES))('local times in %s', (zone) => {
  beforeAll(() => {
    vi.stubEnv('TZ', zone);
  });
  afterAll(() => {
    vi.unstubAllEnvs();
  });

  it.each(ZONED_CASES[zone].map((c) => [runCase(c).label, c] as const))('%s', (_label, c) => {
    const outcome = runCase(c);
    expect(outcome.got).toBe(outcome.want);
  });
});
