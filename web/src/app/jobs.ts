// Which import jobs the main window tells the user about, and with which sound.

import type { SoundBase } from '../lib/sound';
import type { ImportProgress } from '../lib/types';

// A job the user started, a failed one, or one that found new turns. The start-up import that
// finds nothing new, and a running import the user did not start, stay silent.
export function isNotableJob(job: ImportProgress): boolean {
  if (job.userInitiated || job.status === 'error') return true;
  return job.status === 'complete' && job.importedTurns > 0;
}

// One sound per job and status: the key that stands for it.
export function jobSoundKey(job: ImportProgress): string {
  return `${job.jobId}:${job.status}`;
}

export function jobSound(status: ImportProgress['status']): SoundBase | null {
  switch (status) {
    case 'complete':
      return 'receipt-ready';
    case 'cancelled':
      return 'import-cancelled';
    case 'error':
      return 'notification-error';
    default:
      return null;
  }
}
