// Look-ups for page tests by the name the markup gives a control (its aria-label, else its
// text). Testing Library's role queries compute the accessible name of every element of a
// role, which is slow on a page as large as the settings sheet.

function named<T extends Element>(selector: string, name: string): T[] {
  return Array.from(document.querySelectorAll<T>(selector)).filter((el) => {
    const label = el.getAttribute('aria-label');
    if (label !== null) return label === name;
    const text = (el.closest('label') && el.tagName === 'INPUT' ? el.closest('label')! : el).textContent;
    return text?.trim() === name;
  });
}

function only<T extends Element>(found: T[], what: string): T {
  if (found.length !== 1) throw new Error(`${found.length} elements for ${what}`);
  return found[0];
}

export function queryButtonNamed(name: string): HTMLButtonElement | null {
  const found = named<HTMLButtonElement>('button', name);
  return found.length === 0 ? null : only(found, `button "${name}"`);
}

export function buttonNamed(name: string): HTMLButtonElement {
  return only(named<HTMLButtonElement>('button', name), `button "${name}"`);
}

export function inputNamed(type: 'checkbox' | 'radio', name: string): HTMLInputElement {
  return only(named<HTMLInputElement>(`input[type=${type}]`, name), `${type} "${name}"`);
}

export function dialog(): HTMLElement | null {
  return document.querySelector<HTMLElement>('[role=alertdialog]');
}

// The elements under `root` (itself included) on which a left press moves the window: the shell
// starts a drag only on an element that carries the mark itself, never on its children. Each is
// named by its class, else its tag.
export function dragRegions(root: Element): string[] {
  const marked = [root, ...Array.from(root.querySelectorAll('*'))].filter((el) =>
    el.hasAttribute('data-zorvane-drag-region'),
  );
  return marked.map((el) => el.getAttribute('class') || el.tagName.toLowerCase());
}
