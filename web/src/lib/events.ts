// The events the core sends to the pages: their names and payloads are the bridge's table's
// (./generated/events, written from ./bridge-contract.json), the same table the core's names
// come from. (The window's own events are the bridge's: MOVED_EVENT and CLOSE_REQUESTED_EVENT
// in ./bridge.)
import { listen, type Unlisten } from './bridge';
import type { CoreEventPayloads } from './generated/events';

export * from './generated/events';

export type CoreEvent = keyof CoreEventPayloads;

// Listens to one of the core's events; resolves with the function that removes the listener.
export function listenToCore<E extends CoreEvent>(
  event: E,
  handler: (payload: CoreEventPayloads[E]) => void,
): Promise<Unlisten> {
  return listen<CoreEventPayloads[E]>(event, (e) => handler(e.payload));
}
