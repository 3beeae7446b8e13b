// Where a right click puts the widget's menu: at the pointer, kept inside the page with a
// margin. A click reported at 0 (a menu opened from the keyboard) counts as the margin itself.

export interface MenuPosition {
  x: number;
  y: number;
}

export const MENU_ROOM = { width: 148, height: 178 } as const;
export const MENU_MARGIN = 6;

// When the page is smaller than the menu's room, the margin wins over the far edge.
function clampAxis(click: number, page: number, room: number): number {
  const wanted = click === 0 ? MENU_MARGIN : click;
  return Math.max(MENU_MARGIN, Math.min(wanted, page - room - MENU_MARGIN));
}

export function menuPosition(
  clientX: number,
  clientY: number,
  pageWidth: number,
  pageHeight: number,
): MenuPosition {
  return {
    x: clampAxis(clientX, pageWidth, MENU_ROOM.width),
    y: clampAxis(clientY, pageHeight, MENU_ROOM.height),
  };
}
