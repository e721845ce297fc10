// The word route: "← 戻る" over the word card, with the word's family once the engine has
// read the relations. The card starts fresh for every word, and the view returns to its top.
import { useEffect, useState } from 'react';
import { asCommandError, type Bridge } from '../api/bridge';
import type { KinTree, WordEntry } from '../api/commands';
import { ScrollToTop } from '../components/Badges';
import { WordCard } from '../components/WordCard';

export const WORD_FAILED = 'この単語を表示できませんでした。';
export const WORD_MISSING = '辞書にない単語です。';
export const KIN_FAILED = '語のなかまを表示できませんでした。';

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
  // The family's answer for a word: its tree (null: it has none), or a failure.
  const [kin, setKin] = useState<{ wordID: string; tree: KinTree | null; failed: boolean } | null>(null);
  const [kinAttempt, setKinAttempt] = useState(0);
  const [failed, setFailed] = useState<{ wordID: string; text: string } | null>(null);
  const [attempt, setAttempt] = useState(0);

  useEffect(() => {
    let current = true;
    void bridge.invoke('word_get', { wordID }).then((entry) => { if (current) setWord(entry); }, (error: unknown) => {
      const failure = asCommandError(error);
      if (current) setFailed({ wordID, text: failure.kind === 'notFound' ? WORD_MISSING : WORD_FAILED });
    });
    return () => { current = false; };
  }, [bridge, wordID, attempt]);

  // The family follows when the relations are in; the card does not wait for it. A word
  // without a family has no family section; a family that could not be read says so.
  useEffect(() => {
    let current = true;
    void bridge.invoke('word_kin', { wordID }).then((tree) => {
      if (current) setKin({ wordID, tree, failed: false });
    }, () => { if (current) setKin({ wordID, tree: null, failed: true }); });
    return () => { current = false; };
  }, [bridge, wordID, kinAttempt]);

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
      {shown && kin?.wordID === wordID && kin.failed && (
        <div role="alert">
          <p>{KIN_FAILED}</p>
          <button type="button" onClick={() => { setKin(null); setKinAttempt((n) => n + 1); }}>再試行</button>
        </div>
      )}
    </div>
  );
}
