// A decorative empty-state picture in its light or dark version, chosen by the system's
// colour scheme like the theme. The box is reserved before the image has loaded.
export type PictureName = 'empty_all_done' | 'empty_stats';

export function Picture({ name, size }: { name: PictureName; size: number }) {
  return (
    <picture className="empty-picture" style={{ width: size, height: size }}>
      <source srcSet={`./assets/${name}-dark.png`} media="(prefers-color-scheme: dark)" />
      <img src={`./assets/${name}.png`} alt="" width={size} height={size} />
    </picture>
  );
}
