import { cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import { Markdown, renderRichText } from './Markdown';

afterEach(cleanup);

describe('rich text', () => {
  test('a bold run closing after a full-width bracket before a Japanese letter is bold', () => {
    const html = renderRichText('（**約束**）する**取り消す**と');
    expect(html).toBe('<p>（<strong>約束</strong>）する<strong>取り消す</strong>と</p>\n');
    expect(html).not.toContain('**');
  });

  test('a bullet beginning with a bold run keeps its continuation line in the item', () => {
    const html = renderRichText('- **take** 取る\n  続きの行\n- 次');
    const doc = new DOMParser().parseFromString(html, 'text/html');
    const items = doc.querySelectorAll('li');
    expect(items.length).toBe(2);
    expect(items[0]!.querySelector('strong')!.textContent).toBe('take');
    expect(items[0]!.textContent).toContain('続きの行');
  });

  test('English runs are marked English in the Japanese page; Japanese is left as it is', () => {
    expect(renderRichText('I run in the park every morning.\n私は毎朝公園を走っている。'))
      .toBe('<p><span lang="en">I run in the park every morning.</span><br>私は毎朝公園を走っている。</p>\n');
    expect(renderRichText('- **run** は勢いよく進み続ける'))
      .toBe('<ul>\n<li><strong><span lang="en">run</span></strong> は勢いよく進み続ける</li>\n</ul>\n');
  });

  test('a single line break inside a paragraph is kept, and numbered lists are lists', () => {
    expect(renderRichText('一行目\n二行目')).toBe('<p>一行目<br>二行目</p>\n');
    expect(renderRichText('1. one\n2. two')).toContain('<ol>');
  });

  test('raw HTML in a text never runs', () => {
    const ran = vi.fn();
    (window as unknown as { ranByText: () => void }).ranByText = ran;
    const { container } = render(
      <Markdown text={'<script>window.ranByText()</script>\n\n<img src="x" onerror="window.ranByText()">\n\n[a](javascript:window.ranByText())'} />,
    );
    expect(container.querySelector('script')).toBeNull();
    expect(container.innerHTML).not.toContain('onerror');
    expect(container.innerHTML).not.toContain('javascript:');
    container.querySelector('img')?.dispatchEvent(new Event('error'));
    container.querySelector('a')?.click();
    expect(ran).not.toHaveBeenCalled();
  });
});
