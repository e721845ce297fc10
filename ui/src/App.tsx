// The application shell: waits for the dictionary and the progress, then shows the tab
// frame or one full-window route, and answers the screens' requests through the engine.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { Bridge } from './api/bridge';
import type { ReviewState, ShellSettings } from './api/commands';
import { SaveErrorBanner } from './components/SaveErrorBanner';
import { Settings } from './screens/Settings';
import { ReviewSession } from './screens/session/ReviewSession';
import { bridgeEngine } from './screens/session/bridgeEngine';
import { SessionModel } from './screens/session/sessionModel';
import { TitleOnly } from './screens/TitleOnly';

export const LOADING_TEXT = '辞書を読み込んでいます…';
export const RESET_CONFIRMATION = '学習の進捗をすべて消します。よろしいですか？';

export type Tab = 'today' | 'levels' | 'stats' | 'settings';

export const TABS: ReadonlyArray<{ tab: Tab; label: string }> = [
  { tab: 'today', label: '今日' },
  { tab: 'levels', label: 'レベル' },
  { tab: 'stats', label: '記録' },
  { tab: 'settings', label: '設定' },
];

export type Route =
  | { name: 'tabs' }
  | { name: 'session'; queue: string[]; limit: number }
  | { name: 'word'; wordID: string; trail: string[] }
  | { name: 'sync' }
  | { name: 'vocabMeasure' }
  | { name: 'vocabDetail' };

const ROUTE_TITLES: Record<Exclude<Route['name'], 'tabs'>, string> = {
  session: '復習',
  word: '単語',
  sync: '端末間の同期',
  vocabMeasure: '語彙数の測定',
  vocabDetail: '語彙数の記録',
};

export interface SpeakerControl {
  rate: number;
  speak(text: string): void;
}

export interface AppProps {
  bridge: Bridge;
  speaker: SpeakerControl;
  confirm: (question: string) => boolean;
}

export function App({ bridge, speaker, confirm }: AppProps) {
  const [states, setStates] = useState<ReviewState[] | null>(null);
  const [settings, setSettings] = useState<ShellSettings | null>(null);
  const [tab, setTab] = useState<Tab>('today');
  const [route, setRoute] = useState<Route>({ name: 'tabs' });
  const [saveError, setSaveError] = useState<string | null>(null);
  const started = useRef(false);

  const readProgress = useCallback(async () => setStates(await bridge.invoke('shell_states')), [bridge]);

  useEffect(() => {
    // The content task: the progress once the engine has it, then the settings.
    const start = async () => {
      if (started.current) return;
      started.current = true;
      await readProgress();
      const read = await bridge.invoke('settings_load');
      speaker.rate = read.speechRate;
      setSettings(read);
    };
    bridge.listen((event) => {
      if (event.name === 'ready') void start();
      else if (event.name === 'save_error') setSaveError(event.payload.message);
    });
    // The engine may have been ready before the page listened.
    void bridge.invoke('app_status').then((status) => { if (status.state === 'ready') void start(); });
  }, [bridge, speaker, readProgress]);

  const resetProgress = useCallback(async () => {
    if (!confirm(RESET_CONFIRMATION)) return;
    // Whether or not every step succeeded, the table then shows what the store holds.
    await bridge.invoke('progress_reset').catch(() => {});
    await readProgress();
  }, [bridge, confirm, readProgress]);

  // The question material is built after the first frame, off the event loop, while the
  // four-choice check is on or a session is open; nothing waits for it.
  const wantsQuestions = settings?.quizEnabled === true || route.name === 'session';
  useEffect(() => {
    if (!wantsQuestions) return;
    const frame = requestAnimationFrame(() => { void bridge.invoke('questions_prepare').catch(() => {}); });
    return () => cancelAnimationFrame(frame);
  }, [bridge, wantsQuestions]);

  const session = useMemo(() => route.name === 'session'
    ? new SessionModel(bridgeEngine(bridge, true), route.queue, route.limit, () => performance.now(),
      (text) => speaker.speak(text))
    : null, [bridge, route, speaker]);

  const closeSession = useCallback(() => {
    setRoute({ name: 'tabs' });
    void readProgress();
  }, [readProgress]);

  if (states === null) return <p className="loading">{LOADING_TEXT}</p>;

  if (session) {
    return (
      <ReviewSession model={session} onClose={closeSession} speak={(text) => speaker.speak(text)}
        sectionsExpanded={settings?.sectionsExpandedByDefault ?? true} kinFor={null} />
    );
  }

  if (route.name !== 'tabs') {
    return (
      <div className="full-window" data-route={route.name}>
        <div className="screen">
          <button type="button" className="back" onClick={() => setRoute({ name: 'tabs' })}>← 戻る</button>
        </div>
        <TitleOnly title={ROUTE_TITLES[route.name]} />
      </div>
    );
  }

  return (
    <div className="tab-frame" data-settings={settings ? 'read' : 'reading'}>
      {saveError !== null && <SaveErrorBanner message={saveError} onClose={() => setSaveError(null)} />}
      <nav className="tab-bar" role="tablist">
        {TABS.map(({ tab: each, label }) => (
          <button key={each} type="button" role="tab" className="tab" aria-selected={each === tab}
            onClick={() => setTab(each)}>
            {label}
          </button>
        ))}
      </nav>
      <main className="tab-main" role="tabpanel" data-tab={tab}>
        {tab === 'settings'
          ? <Settings onOpenSync={() => setRoute({ name: 'sync' })} onResetProgress={() => void resetProgress()} />
          : <TitleOnly title={TABS.find((t) => t.tab === tab)!.label} />}
      </main>
    </div>
  );
}
