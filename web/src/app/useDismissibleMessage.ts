// A message the user can dismiss: the dismissed text stays hidden until the message changes to
// another text, or has once been empty.

import { useCallback, useState } from 'react';

export interface DismissibleMessage {
  visible: boolean;
  dismiss: () => void;
}

export function useDismissibleMessage(message: string): DismissibleMessage {
  const [dismissed, setDismissed] = useState('');
  // Adjusting state while rendering: an emptied message forgets what was dismissed.
  if (message === '' && dismissed !== '') setDismissed('');
  const dismiss = useCallback(() => setDismissed(message), [message]);
  return { visible: message !== '' && message !== dismissed, dismiss };
}
