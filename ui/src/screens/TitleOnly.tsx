// A screen that shows only its title, until the screen itself is built.
import type { ReactNode } from 'react';

export function TitleOnly({ title, children }: { title: string; children?: ReactNode }) {
  return (
    <div className="screen">
      <h1 className="screen-title">{title}</h1>
      {children}
    </div>
  );
}
