// The line icons of the three performance rings, on a 24 x 24 grid.

export type PerformanceLabel = 'CPU' | '内存' | '磁盘';

export interface IconRect {
  x: number;
  y: number;
  width: number;
  height: number;
  rx: number;
}

export interface PerformanceIcon {
  paths: readonly string[];
  rects: readonly IconRect[];
}

export const performanceIconPaths: Readonly<Record<PerformanceLabel, PerformanceIcon>> = {
  CPU: {
    paths: [
      'M12 20v2', 'M12 2v2', 'M17 20v2', 'M17 2v2', 'M2 12h2', 'M2 17h2',
      'M2 7h2', 'M20 12h2', 'M20 17h2', 'M20 7h2', 'M7 20v2', 'M7 2v2',
    ],
    rects: [
      { x: 4, y: 4, width: 16, height: 16, rx: 2 },
      { x: 8, y: 8, width: 8, height: 8, rx: 1 },
    ],
  },
  内存: {
    paths: [
      'M12 12v-2', 'M12 18v-2', 'M16 12v-2', 'M16 18v-2', 'M2 11h1.5',
      'M20 18v-2', 'M20.5 11H22', 'M4 18v-2', 'M8 12v-2', 'M8 18v-2',
    ],
    rects: [{ x: 2, y: 6, width: 20, height: 10, rx: 2 }],
  },
  磁盘: {
    paths: [
      'M10 16h.01',
      'M2.212 11.577a2 2 0 0 0-.212.896V18a2 2 0 0 0 2 2h16a2 2 0 0 0 2-2v-5.527a2 2 0 0 0-.212-.896L18.55 5.11A2 2 0 0 0 16.76 4H7.24a2 2 0 0 0-1.79 1.11z',
      'M21.946 12.013H2.054',
      'M6 16h.01',
    ],
    rects: [],
  },
};
