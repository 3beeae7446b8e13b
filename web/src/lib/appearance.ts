// The style sheet's appearance lives on the root element.
export function setAppearance(root: HTMLElement, appearance: string): void {
  root.dataset.appearance = appearance;
}
