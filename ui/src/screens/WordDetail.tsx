// The word route: "← 戻る" over the word card, with the word's family once the engine has
// read the relations. The card starts fresh for every word, and the view returns to its top.
import { useEffect, useState } from 'react';
import { asCommandError, type Bridge } from '../api/bridge';
import type { KinTree, WordEntry } from '../api/commands';
import { ScrollToTop } from '../components/Badges';
import { WordCard } from '../components/WordCard';

export const WORD_FAILED = 'この単語を表示できませんでした。';
export const WORD_MISSING = '辞書にない単語です。';

export interface WordDetailProps {
  bridge: Bridge;
  wordID: string;
  sectionsExpanded: boolean;
  speak: (text: string) => void;
  onBack: () => void;
  onOpenKin: (wordID: string) => void;
}

export function WordDetail({ bridge, wordID, sectionsExpanded, speak, onBack, onOpenKin }: WordDetailProps) {
  const [word, setWord] = useState<WordEntry | null>(null);
  const [kin, setKin] = useState<{ wordID: string; tree: KinTree | null } | null>(null);
  const [failed, setFailed] = useState<{ wordID: string; text: string } | null>(null);
  const [attempt, setAttempt] = useState(0);

  useEffect(() => {
    let current = true;
    void bridge.invoke('word_get', { wordID }).then((entry) => { if (current) setWord(entry); }, (error: unknown) => {
      const failure = asCommandError(error);
      if (current) setFailed({ wordID, text: failure.kind === 'notFound' ? WORD_MISSING : WORD_FAILED });
    });
    // The family follows when the relations are in; the card does not wait for it, and
    // without it the card simply has no family section.
    void bridge.invoke('word_kin', { wordID }).then((tree) => { if (current) setKin({ wordID, tree }); }, () => {});
    return () => { current = false; };
  }, [bridge, wordID, attempt]);

  const shown = word?.id === wordID ? word : null;
  return (
    <div className="screen word-detail">
      <ScrollToTop wordID={wordID} />
      <button type="button" className="back" onClick={onBack}>← 戻る</button>
      {!shown && failed?.wordID === wordID && (
        <div role="alert">
          <p>{failed.text}</p>
          {failed.text === WORD_FAILED && (
            <button type="button" onClick={() => { setFailed(null); setAttempt((n) => n + 1); }}>再試行</button>
          )}
        </div>
      )}
      {shown && (
        <WordCard key={shown.id} word={shown} speak={speak} sectionsExpanded={sectionsExpanded}
          kin={kin?.wordID === wordID ? kin.tree : null} onOpenKin={(id) => onOpenKin(id)} />
      )}
    </div>
  );
}
