// A figure over its label, with a coloured top edge.
export function Tile({ value, label, colour }: { value: number; label: string; colour: string }) {
  return (
    <div className="tile" style={{ borderTopColor: colour }}>
      <div className="tile-value figures">{value}</div>
      <div className="tile-label muted small">{label}</div>
    </div>
  );
}
