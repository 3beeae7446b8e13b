// Decimal texts of numbers, written by our own code so that every engine gives the same digits
// (no Intl, no locale data).

// `v` to `digits` places, rounded on the exact value of the 64-bit float with an exact half going
// up (as Number.prototype.toFixed rounds), also for values of 1e21 and more, which toFixed would
// write in exponent form. REQUIRES: v finite and not negative.
export function fixedExact(v: number, digits: number): string {
  if (v < 1e21) return v.toFixed(digits);
  // Such a float is a whole number: its exact digits, then the zeros.
  const whole = BigInt(v).toString();
  return digits > 0 ? `${whole}.${'0'.repeat(digits)}` : whole;
}

export interface RoundedDecimal {
  negative: boolean; // the rounded value is below zero (never for a value that rounds to 0)
  integer: string; // digits without leading zeros ("0" for none)
  fraction: string; // exactly the asked number of digits
}

// The shortest decimal form that reads back as `v` (what String(v) writes), as integer and
// fraction digits.
function shortestDigits(abs: number): { integer: string; fraction: string } {
  const [mantissa, exponentText] = String(abs).split('e');
  const exponent = exponentText === undefined ? 0 : Number(exponentText);
  const [intPart, fracPart = ''] = mantissa.split('.');
  const all = intPart + fracPart;
  const point = intPart.length + exponent;
  if (point <= 0) return { integer: '0', fraction: '0'.repeat(-point) + all };
  if (point >= all.length) return { integer: all + '0'.repeat(point - all.length), fraction: '' };
  return { integer: all.slice(0, point), fraction: all.slice(point) };
}

// `v` to `digits` places, judged on its shortest decimal form, halves away from zero: 1.005 and
// 0.125 round up at two places although their floats lie below the half.
// REQUIRES: v finite.
export function roundShortest(v: number, digits: number): RoundedDecimal {
  const { integer, fraction } = shortestDigits(Math.abs(v));
  let kept = BigInt(integer + fraction.slice(0, digits).padEnd(digits, '0'));
  if (fraction.length > digits && fraction[digits] >= '5') kept += 1n;
  const text = kept.toString().padStart(digits + 1, '0');
  const split = text.length - digits;
  return {
    negative: v < 0 && kept !== 0n,
    integer: text.slice(0, split).replace(/^0+(?=\d)/, ''),
    fraction: text.slice(split),
  };
}

// A comma every three digits from the right.
export function groupThousands(integerDigits: string): string {
  return integerDigits.replace(/\B(?=(\d{3})+$)/g, ',');
}
