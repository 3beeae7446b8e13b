// The four pixel icons of the window title bars and the settings button. Each is one filled
// path drawn in the current text colour, so a button's colour states style the icon too; they
// are decoration only and hidden from assistive technology (the button carries the name).

export interface PixelIconProps {
  size?: number;
  className?: string;
}

interface PixelGlyph {
  viewBox: string;
  path: string;
  defaultSize: number;
}

function renderIcon(glyph: PixelGlyph, { size = glyph.defaultSize, className }: PixelIconProps) {
  return (
    <svg
      width={size}
      height={size}
      viewBox={glyph.viewBox}
      className={className}
      aria-hidden="true"
      focusable="false"
    >
      <path d={glyph.path} fill="currentColor" />
    </svg>
  );
}

const GEAR: PixelGlyph = {
  viewBox: '0 0 24 24',
  defaultSize: 18,
  path: 'M9 2h6l1 3 3-1 3 5-2 2 2 2-3 5-3-1-1 3H9l-1-3-3 1-3-5 2-2-2-2 3-5 3 1 1-3Zm3 6a4 4 0 1 0 0 8 4 4 0 0 0 0-8Z',
};

const CLOSE: PixelGlyph = {
  viewBox: '0 0 16 16',
  defaultSize: 16,
  path: 'M2 2h3v3h2v2h2V5h2V2h3v3h-2v2h-2v2h2v2h2v3h-3v-3H9V9H7v2H5v3H2v-3h2V9h2V7H4V5H2V2Z',
};

const MINIMIZE: PixelGlyph = {
  viewBox: '0 0 16 16',
  defaultSize: 16,
  path: 'M2 11h12v3H2v-3Z',
};

const BACK: PixelGlyph = {
  viewBox: '0 0 24 24',
  defaultSize: 18,
  path: 'M3 10h4V6h3v4h11v4H10v4H7v-4H3v-4Z',
};

export function GearIcon(props: PixelIconProps) {
  return renderIcon(GEAR, props);
}

export function CloseIcon(props: PixelIconProps) {
  return renderIcon(CLOSE, props);
}

export function MinimizeIcon(props: PixelIconProps) {
  return renderIcon(MINIMIZE, props);
}

export function BackIcon(props: PixelIconProps) {
  return renderIcon(BACK, props);
}
