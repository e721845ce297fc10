import { describe, expect, test } from 'vitest';
import { englishRuns, markEnglish } from './english';

const english = (text: string) => englishRuns(text).filter((run) => run.english).map((run) => run.text);

describe('English runs', () => {
  test.each([
    ['I run in the park every morning.', ['I run in the park every morning.']],
    ['私は毎朝公園を走っている。', []],
    ['run（走る）', ['run']],
    ['run a business (会社を経営する)', ['run a business']],
    ['take off: 離陸する / 脱ぐ', ['take off']],
    ['「sustainable development」持続可能な開発', ['sustainable development']],
    ["don't give up!", ["don't give up!"]],
    ['café au lait', ['café au lait']],
    ['A (B) と C', ['A (B)', 'C']],
  ])('%s', (text, runs) => {
    expect(english(text)).toEqual(runs);
    expect(englishRuns(text).map((run) => run.text).join('')).toBe(text);
  });
});

describe('marking English in rendered text', () => {
  test('each English run gets its own span; Japanese stays as it was; marked parts are left alone', () => {
    const root = document.createElement('div');
    root.innerHTML = '<p>I <strong>run</strong> daily.<br>私は走る。</p><p lang="en">already marked</p>';
    markEnglish(root);
    expect(root.innerHTML).toBe('<p><span lang="en">I</span> <strong><span lang="en">run</span></strong> '
      + '<span lang="en">daily.</span><br>私は走る。</p><p lang="en">already marked</p>');
  });
});
