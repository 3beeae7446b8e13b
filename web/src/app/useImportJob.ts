// The import job a window knows of, and whether the user dismissed its notice. A job that
// reports again is shown again; the main window sounds each notable status once.

import { useCallback, useRef, useState } from 'react';
import type { SoundBase } from '../lib/sound';
import type { ImportProgress } from '../lib/types';
import type { WindowRole } from './entry';
import { isNotableJob, jobSound, jobSoundKey } from './jobs';

export interface ImportJob {
  importJob: ImportProgress | null;
  setImportJob: (job: ImportProgress) => void;
  dismissedJobId: string;
  dismiss: (jobId: string) => void;
  // A progress event: held, shown again if dismissed, and sounded in the main window.
  receive: (job: ImportProgress, play: (base: SoundBase) => Promise<void>) => void;
}

// The main window alone plays the job sounds.
export function useImportJob(role: WindowRole): ImportJob {
  const sounding = role === 'main';
  const [importJob, setImportJob] = useState<ImportProgress | null>(null);
  const [dismissedJobId, setDismissedJobId] = useState('');
  const lastJobSoundKey = useRef('');

  const receive = useCallback(
    (job: ImportProgress, play: (base: SoundBase) => Promise<void>) => {
      setImportJob(job);
      setDismissedJobId((dismissed) => (dismissed === job.jobId ? '' : dismissed));
      if (sounding && isNotableJob(job) && jobSoundKey(job) !== lastJobSoundKey.current) {
        lastJobSoundKey.current = jobSoundKey(job);
        const sound = jobSound(job.status);
        if (sound) void play(sound);
      }
    },
    [sounding],
  );

  return { importJob, setImportJob, dismissedJobId, dismiss: setDismissedJobId, receive };
}
