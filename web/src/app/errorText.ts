// The text of a failure as the user sees it after a fixed caption: the core rejects with its
// error text; anything else thrown on the page is shown by its message.
export function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}
