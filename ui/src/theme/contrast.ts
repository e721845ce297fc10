// Contrast of colours as the accessibility guidelines measure it, and the one change the
// theme makes to a colour that is too faint to read: its lightness, keeping its hue.

export type Rgb = readonly [number, number, number];

// "#rrggbb", "rgb(r, g, b)" or "hsl(h, s%, l%)".
export function parseColour(colour: string): Rgb {
  const text = colour.trim();
  if (text.startsWith('#')) {
    const hex = text.slice(1);
    return [0, 2, 4].map((i) => parseInt(hex.slice(i, i + 2), 16)) as unknown as Rgb;
  }
  const numbers = (text.match(/-?[\d.]+/g) ?? []).map(Number);
  if (text.startsWith('hsl')) return hslToRgb(numbers[0]!, numbers[1]!, numbers[2]!);
  if (text.startsWith('rgb')) return [numbers[0]!, numbers[1]!, numbers[2]!];
  throw new Error(`not a colour: ${colour}`);
}

function hslToRgb(hue: number, saturation: number, lightness: number): Rgb {
  const s = saturation / 100;
  const l = lightness / 100;
  const a = s * Math.min(l, 1 - l);
  const channel = (n: number) => {
    const k = (n + hue / 30) % 12;
    return Math.round(255 * (l - a * Math.max(-1, Math.min(k - 3, 9 - k, 1))));
  };
  return [channel(0), channel(8), channel(4)];
}

function rgbToHsl([r, g, b]: Rgb): [number, number, number] {
  const [rn, gn, bn] = [r / 255, g / 255, b / 255];
  const max = Math.max(rn, gn, bn);
  const min = Math.min(rn, gn, bn);
  const l = (max + min) / 2;
  const d = max - min;
  if (d === 0) return [0, 0, l * 100];
  const s = d / (1 - Math.abs(2 * l - 1));
  let h = max === rn ? ((gn - bn) / d) % 6 : max === gn ? (bn - rn) / d + 2 : (rn - gn) / d + 4;
  h *= 60;
  if (h < 0) h += 360;
  return [h, s * 100, l * 100];
}

function luminance(colour: string): number {
  const [r, g, b] = parseColour(colour).map((v) => {
    const c = v / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  }) as unknown as Rgb;
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

export function contrastRatio(a: string, b: string): number {
  const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x) as [number, number];
  return (light + 0.05) / (dark + 0.05);
}

// `colour` itself when it reaches `minimum` against `background`; otherwise the same hue and
// saturation with the lightness moved away from the background's in whole percent, just far
// enough. Returned as "rgb(r, g, b)".
export function readableOn(colour: string, background: string, minimum: number): string {
  const rgb = parseColour(colour);
  const asText = (c: Rgb) => `rgb(${c[0]}, ${c[1]}, ${c[2]})`;
  if (contrastRatio(asText(rgb), background) >= minimum) return asText(rgb);
  const [h, s, l] = rgbToHsl(rgb);
  const step = luminance(background) > 0.18 ? -1 : 1;
  for (let next = Math.round(l) + step; next >= 0 && next <= 100; next += step) {
    const candidate = asText(hslToRgb(h, s, next));
    if (contrastRatio(candidate, background) >= minimum) return candidate;
  }
  return step < 0 ? 'rgb(0, 0, 0)' : 'rgb(255, 255, 255)';
}
