// A 6-pixel rounded bar in the rule colour, filled from the left in a level's colour.
import { meterFraction } from '../rules/display';

export function Meter({ done, total, colour, label }: { done: number; total: number; colour: string; label: string }) {
  const fraction = meterFraction(done, total);
  return (
    <span className="meter" role="meter" aria-label={label} aria-valuemin={0} aria-valuemax={Math.max(1, total)} aria-valuenow={done}>
      <span className="meter-fill" style={{ width: `${fraction * 100}%`, background: colour }} />
    </span>
  );
}
