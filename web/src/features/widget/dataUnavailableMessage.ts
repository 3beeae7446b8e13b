// What the widget's screen says when its data could not be read; a failed widget action never
// reaches the screen.

import type { Dashboard } from '../../lib/types';

export function dataUnavailableMessage(
  sourceError: string,
  dashboardError: string,
  dashboard: Dashboard | null,
): string {
  if (sourceError !== '') return '本地消耗暂时无法更新';
  if (dashboardError === '') return '';
  return dashboard?.usageError ? '订阅额度暂时无法更新' : '账本消耗暂时无法更新';
}
