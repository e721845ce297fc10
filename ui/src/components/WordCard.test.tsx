import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import type { KinTree, WordEntry } from '../api/commands';
import { levelText, SpeakButton } from './Badges';
import { CORE_HEADING, EXPLANATION_HEADING, EXPLANATION_NOTE, PASS_CRITERION, WordCard } from './WordCard';

afterEach(cleanup);

const entry = (id: string, extra: Partial<WordEntry> = {}): WordEntry => ({
  id, word: id, level: 3, ipa: 'ɪˈtem', kana: 'アイテム', gloss: '【名】品目',
  sections: [
    { h: 'コア1行', body: '**芯**' },
    { h: '多義マップ', body: '1. 品目' },
    { h: '語源', body: 'ラテン語' },
    { h: '頻出チャンク', body: '- an item' },
  ],
  example: 'An **item** here.',
  toeic: { band: 'core', sense: '品目' },
  ...extra,
});

const kin: KinTree = {
  summary: 'なかま 2語のうち 1語が定着',
  chips: [
    { id: 'itemize', label: 'itemize', stage: 'retained', mark: '✓', spoken: 'itemize（定着）' },
    { id: 'items', label: 'items', stage: 'unseen', mark: '○', spoken: 'items（未習）' },
  ],
};

const toggles = () => screen.getAllByRole('button', { expanded: true }).concat(
  screen.queryAllByRole('button', { expanded: false }));
const openHeadings = () => screen.queryAllByRole('button', { expanded: true }).map((b) => b.textContent);

describe('the word card', () => {
  test('shows the header, the answer layer and the explanation in order', () => {
    const speak = vi.fn();
    const { container } = render(<WordCard word={entry('item')} speak={speak} showPassCriterion kin={kin} />);
    expect(screen.getByText('Lv.03')).toBeTruthy();
    expect(screen.getByText('TOEIC')).toBeTruthy();
    expect(screen.getByText('[ɪˈtem]')).toBeTruthy();
    expect(screen.getByText(PASS_CRITERION)).toBeTruthy();
    expect(screen.getByText('🎯 TOEIC では「品目」の意味で問われる')).toBeTruthy();
    expect(screen.getByText(EXPLANATION_HEADING)).toBeTruthy();
    expect(screen.getByText(EXPLANATION_NOTE)).toBeTruthy();
    expect(screen.getByText(CORE_HEADING)).toBeTruthy();
    expect(screen.queryByText('コア1行')).toBeNull();
    expect(screen.getByText('💡 例文')).toBeTruthy();
    expect(toggles().map((b) => b.textContent)).toEqual(['▾多義マップ', '▾語源', '▾頻出チャンク']);
    const text = container.textContent!;
    expect(text.indexOf(CORE_HEADING)).toBeLessThan(text.indexOf('💡 例文'));
    expect(text.indexOf('💡 例文')).toBeLessThan(text.indexOf('多義マップ'));
    fireEvent.click(screen.getByRole('button', { name: '読み上げる' }));
    expect(speak).toHaveBeenCalledWith('item');
  });

  test('a word with nothing below the answer shows no explanation heading and no family', () => {
    render(<WordCard word={entry('bare', { sections: [], example: '', toeic: null, ipa: '', kana: '' })}
      speak={() => {}} />);
    expect(screen.queryByText(EXPLANATION_HEADING)).toBeNull();
    expect(screen.queryByText('TOEIC')).toBeNull();
    expect(screen.queryByRole('region', { name: '語のなかま' })).toBeNull();
    expect(screen.queryByText(PASS_CRITERION)).toBeNull();
  });

  test.each([[1, 'Lv.01'], [3, 'Lv.03'], [12, 'Lv.12']])('level %i reads %s', (level, text) => {
    expect(levelText(level)).toBe(text);
  });

  test('sections start by the setting, follow its change at once, and start fresh for a new word', () => {
    const view = (word: WordEntry, expanded: boolean) =>
      <WordCard word={word} speak={() => {}} sectionsExpanded={expanded} leadSection={2} />;
    const { rerender } = render(view(entry('item'), true));
    // The lead section comes first and open; the others follow the setting.
    expect(openHeadings()).toEqual(['▾語源', '▾多義マップ', '▾頻出チャンク']);
    fireEvent.click(screen.getByRole('button', { name: '多義マップ' }));
    expect(openHeadings()).toEqual(['▾語源', '▾頻出チャンク']);
    expect(screen.queryByText('品目', { selector: 'li' })).toBeNull();

    rerender(view(entry('item'), false));
    expect(openHeadings()).toEqual(['▾語源']);
    fireEvent.click(screen.getByRole('button', { name: '頻出チャンク' }));
    expect(openHeadings()).toEqual(['▾語源', '▾頻出チャンク']);
    rerender(view(entry('item'), true));
    expect(openHeadings()).toEqual(['▾語源', '▾多義マップ', '▾頻出チャンク']);

    fireEvent.click(screen.getByRole('button', { name: '多義マップ' }));
    fireEvent.click(screen.getByRole('button', { name: '語源' }));
    rerender(view(entry('other'), true));
    expect(openHeadings()).toEqual(['▾語源', '▾多義マップ', '▾頻出チャンク']);
  });

  test('the speak button speaks and the press goes no further', () => {
    const speak = vi.fn();
    const turned = vi.fn();
    render(<div onClick={turned} onMouseDown={turned}><SpeakButton onSpeak={speak} size={40} /></div>);
    const button = screen.getByRole('button', { name: '読み上げる' });
    fireEvent.mouseDown(button);
    fireEvent.click(button);
    expect(speak).toHaveBeenCalledTimes(1);
    expect(turned).not.toHaveBeenCalled();
    expect(button.style.fontSize).toBe('40px');
  });

  test('a lead section outside the sections is not shown', () => {
    render(<WordCard word={entry('item')} speak={() => {}} leadSection={9} />);
    expect(toggles().length).toBe(3);
  });

  test('family chips report keyboard and pointer presses, and are disabled without a handler', () => {
    const opened = vi.fn();
    const { rerender } = render(<WordCard word={entry('item')} speak={() => {}} kin={kin} onOpenKin={opened} />);
    const region = screen.getByRole('region', { name: '語のなかま' });
    expect(region.textContent).toContain('なかま 2語のうち 1語が定着');
    const chip = screen.getByRole('button', { name: /^itemize ?（定着）$/ });
    fireEvent.click(chip, { detail: 1 });
    fireEvent.click(chip, { detail: 0 });
    expect(opened.mock.calls).toEqual([['itemize', false], ['itemize', true]]);
    rerender(<WordCard word={entry('item')} speak={() => {}} kin={kin} />);
    expect((screen.getByRole('button', { name: /^items ?（未習）$/ }) as HTMLButtonElement).disabled).toBe(true);
  });
});
