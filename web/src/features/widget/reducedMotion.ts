// Whether the user asked the system for reduced motion. Asked afresh at each animation timer, so
// a change of the setting applies from the next slip on; a page that cannot answer moves.
export function prefersReducedMotion(): boolean {
  try {
    return window.matchMedia('(prefers-reduced-motion: reduce)').matches;
  } catch {
    return false;
  }
}
