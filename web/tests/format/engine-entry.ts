// The format table as one script for a real engine: run(zone) answers every failing case of the
// zone-free table and of the given zone's table (the engine must already run in that zone).
import { ZONE_FREE_CASES, ZONED_CASES } from './cases';
import { runCase, type CaseOutcome } from './run-case';

export interface TableRun {
  zone: string;
  engineZone: string;
  cases: number;
  failures: CaseOutcome[];
}

export function run(zone: string): TableRun {
  const zoned = ZONED_CASES[zone];
  const cases = [...ZONE_FREE_CASES, ...(zoned ?? [])];
  const failures = cases.map(runCase).filter((o) => o.got !== o.want);
  if (!zoned) failures.push({ label: `cases for the zone ${zone}`, got: 'none', want: 'a table' });
  return { zone, engineZone: Intl.DateTimeFormat().resolvedOptions().timeZone, cases: cases.length, failures };
}
