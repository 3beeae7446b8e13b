// Shared set-up of every test file: a DOM file (environment jsdom) unmounts what Testing
// Library rendered after each test, since Vitest runs without globals.
import { afterEach } from 'vitest';

if (typeof document !== 'undefined') {
  const { cleanup } = await import('@testing-library/react');
  afterEach(cleanup);
}
