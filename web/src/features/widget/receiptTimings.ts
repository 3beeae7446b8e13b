// How long the register's moments last, in milliseconds. Each equals the length of the sound
// that goes with it (task-start, print-start, paper-tear, receipt-ready), so the picture and the
// sound end together; the widget and the main window's root both count with them.
export const receiptTimings = {
  taskStartMs: 3000,
  receiptPrintMs: 1400,
  receiptTearMs: 420,
  receiptReadyMs: 650,
} as const;

// A slip tears itself this long after it is shown.
export const autoTearMs = 20000;
