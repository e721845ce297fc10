import { describe, expect, it } from 'vitest';
import type { UpdatePhase } from '../api/commands';
import { bannerText, checkDisabled, statusLine, updateNote } from './updateText';

describe('update texts', () => {
  const cases: Array<[UpdatePhase, string | null, string, boolean]> = [
    [{ kind: 'idle' }, null, '', false],
    [{ kind: 'checking' }, null, '確認しています…', true],
    [{ kind: 'latest' }, null, '最新の版です。', false],
    [{ kind: 'available', version: '0.2.0' }, '新しい版 0.2.0 があります。', '新しい版 0.2.0 があります。', false],
    [{ kind: 'installing', percent: null }, '更新しています…（終わると再起動します）', '更新しています…', true],
    [{ kind: 'installing', percent: 0 }, '更新しています… 0%（終わると再起動します）', '更新しています… 0%', true],
    [{ kind: 'installing', percent: 100 }, '更新しています… 100%（終わると再起動します）', '更新しています… 100%', true],
    [{ kind: 'failed', message: '更新が別の鍵で署名されています' }, null,
      '確認できませんでした（更新が別の鍵で署名されています）', false],
  ];
  it.each(cases)('%j', (phase, banner, status, disabled) => {
    expect(bannerText(phase)).toBe(banner);
    expect(statusLine(phase)).toBe(status);
    expect(checkDisabled(phase)).toBe(disabled);
  });

  it('names the host in the note', () => {
    expect(updateNote('updates.example.org')).toBe(
      '起動時に updates.example.org へ最新版の情報を問い合わせます（学習の記録は送りません）。 '
      + '新しい版があっても、「更新して再起動」を押すまで入れ替えません。');
  });
});
