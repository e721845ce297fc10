// The 設定 tab. It holds no state of its own: every value comes from the shell and every
// change is a request to the shell, which applies and stores it.
import { useId, type ReactNode } from 'react';
import { MAX_RATE, MIN_RATE } from '../audio/speaker';
import { formatCount, rateText, twoDigits } from '../rules/display';
import './settings.css';

export const SECTIONS_NOTE = 'オフにすると、語源の解剖・多義マップ・頻出チャンクなどの節は折りたたんだ状態で表示されます（クリックで開閉できます）。';
export const CHECK_NOTE = '4択は、すでに学んだ語の復習で使います。初めての語は、これまでどおり読んでから自己採点します。'
  + ' 定着してきた語には、類語を見分ける問いや、文の中での意味を選ぶ問いが混ざります。';
export const RESET_NOTE = '同期がオンのときは、次の同期で他の端末から進捗が戻ってきます'
  + ' （サーバのデータは他の端末が使っているので消しません）。 完全に消したいときは先に同期をやめてください。';
export const DICTIONARY_LICENCE = 'CC BY-SA 3.0';

export interface SettingsProps {
  speechRate: number;
  sectionsExpanded: boolean;
  quizEnabled: boolean;
  // "オン", "オフ" or "準備中"; null until known.
  syncSummary: string | null;
  // Entries of the dictionary and its highest level; null until known.
  dictionary: { words: number; highestLevel: number } | null;
  // The running version, or null outside the native host.
  version: string | null;
  onChangeRate: (rate: number) => void;
  onPlaySample: () => void;
  onChangeSections: (expanded: boolean) => void;
  onChangeQuizEnabled: (enabled: boolean) => void;
  onOpenSync: () => void;
  onResetProgress: () => void;
  onOpenDataSources: () => void;
  updateSection: ReactNode;  // the update section, when the build checks for updates
}

export function Settings(props: SettingsProps) {
  const { speechRate, sectionsExpanded, quizEnabled, syncSummary, dictionary, version } = props;
  const checkHeading = useId();
  const rateLabel = useId();
  return (
    <div className="screen settings">
      <h1 className="screen-title">設定</h1>

      <h2 className="section-title" id={rateLabel}>読み上げ</h2>
      <input type="range" className="rate-slider" min={MIN_RATE} max={MAX_RATE} step={0.01} value={speechRate}
        aria-labelledby={rateLabel} aria-valuetext={rateText(speechRate)}
        onChange={(event) => props.onChangeRate(Math.round(Number(event.target.value) * 100) / 100)} />
      <p className="muted rate-text figures">{rateText(speechRate)}</p>
      <button type="button" onClick={props.onPlaySample}>▶ サンプルを再生</button>

      <h2 className="section-title">単語カードの表示</h2>
      <label className="setting-check">
        <input type="checkbox" checked={sectionsExpanded}
          onChange={(event) => props.onChangeSections(event.target.checked)} />
        語源や多義マップを開いた状態で表示
      </label>
      <p className="small muted">{SECTIONS_NOTE}</p>

      <h2 className="section-title" id={checkHeading}>復習の確かめ方</h2>
      <div role="radiogroup" aria-labelledby={checkHeading} className="check-method">
        <label className="setting-check">
          <input type="radio" name="check-method" checked={!quizEnabled} onChange={() => props.onChangeQuizEnabled(false)} />
          自己採点
        </label>
        <label className="setting-check">
          <input type="radio" name="check-method" checked={quizEnabled} onChange={() => props.onChangeQuizEnabled(true)} />
          4択で確かめる
        </label>
      </div>
      <p className="small muted">{CHECK_NOTE}</p>

      <h2 className="section-title">同期</h2>
      <button type="button" className="setting-row sync-row" onClick={props.onOpenSync}>
        <span>端末間の同期</span>
        <span className="muted">{syncSummary ?? ''}</span>
      </button>

      {props.updateSection}

      <h2 className="section-title">データ</h2>
      <button type="button" className="danger" onClick={props.onResetProgress}>学習の進捗をリセット</button>
      <p className="small muted">{RESET_NOTE}</p>

      <h2 className="section-title">このアプリについて</h2>
      <dl className="about">
        <AboutRow label="収録語数" value={dictionary ? `${formatCount(dictionary.words)} 語` : ''} />
        <AboutRow label="レベル" value={dictionary ? `Lv.01 〜 Lv.${twoDigits(dictionary.highestLevel)}` : ''} />
        <AboutRow label="バージョン" value={`${version ?? '—'}（デスクトップ版）`} />
      </dl>
      <button type="button" className="setting-row about-link" onClick={props.onOpenDataSources}>
        <span className="muted">辞書データ</span>
        <span>{DICTIONARY_LICENCE} ›</span>
      </button>
    </div>
  );
}

function AboutRow({ label, value }: { label: string; value: string }) {
  return (
    <div className="about-row">
      <dt className="muted">{label}</dt>
      <dd className="figures">{value}</dd>
    </div>
  );
}
