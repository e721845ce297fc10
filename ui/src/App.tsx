// The application shell: waits for the dictionary and the progress, then shows the tab
// frame or one full-window route, and answers the screens' requests through the engine.
import { useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { asCommandError, type Bridge } from './api/bridge';
import type {
  AppStatus, ReviewState, SaveStatus, ShellSettings, StoreProblem as Problem, SyncStatus, ToeicModeName,
  TodayOverview, VocabOverview,
} from './api/commands';
import { ConfirmDialog } from './components/ConfirmDialog';
import { SaveErrorBanner } from './components/SaveErrorBanner';
import { SaveStatusBanner } from './components/SaveStatusBanner';
import { UpdateBanner } from './components/UpdateBanner';
import { kinTrailAfterOpen } from './rules/kinTrail';
import { tabAfterKey } from './rules/tabs';
import { DataSources } from './screens/DataSources';
import { Levels } from './screens/Levels';
import { Settings } from './screens/Settings';
import { Stats } from './screens/Stats';
import { StoreProblem } from './screens/StoreProblem';
import { AccountSettings, type AccountActions } from './screens/AccountSettings';
import { SyncSettings } from './screens/SyncSettings';
import { ReviewSession } from './screens/session/ReviewSession';
import { bridgeEngine } from './screens/session/bridgeEngine';
import { SessionModel } from './screens/session/sessionModel';
import { TitleOnly } from './screens/TitleOnly';
import { Today } from './screens/Today';
import { UpdateSection } from './screens/UpdateSection';
import { WordDetail } from './screens/WordDetail';
import { VocabCard } from './screens/vocab/VocabCard';
import { VocabDetail } from './screens/vocab/VocabDetail';
import { VocabMeasure } from './screens/vocab/VocabMeasure';
import { useUpdates } from './update/useUpdates';

export const LOADING_TEXT = '辞書を読み込んでいます…';
export const RESET_CONFIRMATION = '学習の進捗をすべて消します。よろしいですか？';
export const SAMPLE_PHRASE = 'sustainable development';
export const START_FAILED = '進捗を読み込めませんでした。';
export const RESET_FAILED = '進捗をすべては消せませんでした。';
export const TODAY_FAILED = '今日の学習を用意できませんでした。';
export const RETRY = '再試行';
export const movedAsideText = (path: string) => `元のファイルは ${path} に移しました。新しい記録で始めます。`;
const NOTHING_UNSAVED: SaveStatus = { unsaved: 0, message: null };

// A failed call's text in the banner: the engine's own words when they are the learner's.
function failureNotice(text: string, error: unknown): string {
  const failure = asCommandError(error);
  if (failure.forLearner) return failure.message;
  return failure.kind === 'storage' ? `${text}空き容量を確認してください。` : text;
}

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
  | { name: 'vocabDetail' }
  | { name: 'dataSources' };

const ROUTE_TITLES: Record<Exclude<Route['name'], 'tabs' | 'word' | 'dataSources' | 'vocabMeasure' | 'vocabDetail' | 'sync'>,
  string> = {
  session: '復習',
};

const TAB_NAMES = TABS.map(({ tab }) => tab);
const tabID = (tab: Tab) => `tab-${tab}`;
const panelID = (tab: Tab) => `panel-${tab}`;

export interface SpeakerControl {
  rate: number;
  speak(text: string): void;
}

export interface AppProps {
  bridge: Bridge;
  speaker: SpeakerControl;
}

// What the settings row of the sync screen says.
export function syncSummary(status: SyncStatus): string {
  if (!status.configured) return '準備中';
  return status.enabled ? 'オン' : 'オフ';
}

interface PendingQuestion {
  question: string;
  confirmLabel: string;
  answer: (confirmed: boolean) => void;
}

export function App({ bridge, speaker }: AppProps) {
  const [states, setStates] = useState<ReviewState[] | null>(null);
  const [settings, setSettings] = useState<ShellSettings | null>(null);
  const [tab, setTab] = useState<Tab>('today');
  const [route, setRoute] = useState<Route>({ name: 'tabs' });
  const [saveError, setSaveError] = useState<string | null>(null);
  const [overview, setOverview] = useState<TodayOverview | null>(null);
  const [question, setQuestion] = useState<PendingQuestion | null>(null);
  const [sync, setSync] = useState<SyncStatus | null>(null);
  const [version, setVersion] = useState<string | null>(null);
  const [dictionary, setDictionary] = useState<{ words: number; highestLevel: number } | null>(null);
  // Bumped after each change the Today figures depend on has reached the engine.
  const [todayInputs, setTodayInputs] = useState(0);
  const quizIndexReady = useRef(false);
  const [vocab, setVocab] = useState<VocabOverview | null>(null);
  // Bumped when the vocabulary day must be read again: focus, visibility, the quiz index.
  const [vocabLook, setVocabLook] = useState(0);
  const started = useRef(false);
  const retryStart = useRef(() => {});
  const [startFailed, setStartFailed] = useState<string | null>(null);
  // Why the progress store did not open, while that holds the start up.
  const [storeProblem, setStoreProblem] = useState<Problem | null>(null);
  const [movedAside, setMovedAside] = useState<string | null>(null);
  const [saveStatus, setSaveStatus] = useState<SaveStatus>(NOTHING_UNSAVED);

  const updates = useUpdates(bridge, settings?.autoUpdateCheck ?? null);
  const onUpdatePhase = updates.onPhase;

  const readProgress = useCallback(async () => setStates(await bridge.invoke('shell_states')), [bridge]);
  const onSyncScreen = useRef(false);
  const progressStale = useRef(false);
  useEffect(() => {
    onSyncScreen.current = route.name === 'sync';
    if (onSyncScreen.current || !progressStale.current) return;
    progressStale.current = false;
    void readProgress().catch(() => {});
  }, [route, readProgress]);

  useEffect(() => {
    // The content task: the progress once the engine has it, then the settings.
    const start = async () => {
      if (started.current) return;
      started.current = true;
      try {
        await readProgress();
        // The engine's start-up task may have told its result before the page listened.
        void bridge.invoke('sync_status').then(setSync, () => {});
        setSaveStatus(await bridge.invoke('progress_save_status'));
        const read = await bridge.invoke('settings_load');
        speaker.rate = read.speechRate;
        setSettings(read);
        setStartFailed(null);
      } catch (error) {
        started.current = false;
        setStartFailed(failureNotice(START_FAILED, error));
      }
    };
    retryStart.current = () => void start();
    // A status read while loading may answer after the load's own event: it changes nothing.
    const heard = (status: AppStatus) => {
      if (status.state === 'loading') return;
      setStoreProblem(status.state === 'failed' ? status.store ?? null : null);
      if (status.state === 'ready') void start();
    };
    bridge.listen((event) => {
      if (event.name === 'ready' || event.name === 'load_failed') heard(event.payload);
      else if (event.name === 'save_error') setSaveError(event.payload.message);
      else if (event.name === 'sync_status') setSync(event.payload);
      else if (event.name === 'update_phase') onUpdatePhase(event.payload);
      else if (event.name === 'save_status') setSaveStatus(event.payload);
      // The table was replaced (a reset, a sync): what is shown from it is read again, on
      // the sync screen (which shows none of it) once the tabs are shown again, so that a
      // pass's end costs the screen no frame.
      else if (event.name === 'progress_changed' && started.current) {
        if (onSyncScreen.current) progressStale.current = true;
        else void readProgress().catch(() => {});
      }
    });
    // The engine may have been ready before the page listened.
    void bridge.invoke('app_status').then(heard);
  }, [bridge, speaker, readProgress, onUpdatePhase]);

  // The in-app confirmation; resolves with the learner's answer.
  const ask = useCallback((text: string, confirmLabel: string) => new Promise<boolean>((resolve) => {
    setQuestion({ question: text, confirmLabel, answer: (confirmed) => { setQuestion(null); resolve(confirmed); } });
  }), []);

  // The ways on from a store that did not open; the engine's `ready` then starts the rest.
  const retryStore = useCallback(async () => {
    const status = await bridge.invoke('progress_store_retry');
    setStoreProblem(status.state === 'failed' ? status.store ?? null : null);
  }, [bridge]);
  const moveStoreAside = useCallback(async () => {
    const { movedTo, status } = await bridge.invoke('progress_store_move_aside');
    setMovedAside(movedTo);
    setStoreProblem(status.state === 'failed' ? status.store ?? null : null);
  }, [bridge]);
  const retrySaves = useCallback(() => void bridge.invoke('progress_save_retry').catch(() => {}), [bridge]);
  const saveStatusBanner = <SaveStatusBanner status={saveStatus} onRetry={retrySaves} />;

  const resetProgress = useCallback(async () => {
    if (!await ask(RESET_CONFIRMATION, 'リセットする')) return;
    // Whether or not every step succeeded, the table then shows what the store holds.
    await bridge.invoke('progress_reset').catch((error: unknown) => setSaveError(failureNotice(RESET_FAILED, error)));
    await readProgress().catch((error: unknown) => setSaveError(failureNotice(START_FAILED, error)));
  }, [bridge, ask, readProgress]);

  // What the settings tab shows besides the settings: the sync summary, the dictionary's
  // size and the version, asked for each time the tab is shown.
  const settingsShown = settings !== null && route.name === 'tabs' && tab === 'settings';
  useEffect(() => {
    if (!settingsShown) return;
    let current = true;
    void bridge.invoke('sync_status').then((status) => { if (current) setSync(status); }, () => {});
    void bridge.invoke('app_version').then((text) => { if (current) setVersion(text); }, () => {});
    void bridge.invoke('levels_list').then((levels) => {
      if (!current) return;
      setDictionary({ words: levels.reduce((sum, level) => sum + level.entries, 0),
        highestLevel: Math.max(0, ...levels.map((level) => level.level)) });
    }, () => {});
    return () => { current = false; };
  }, [bridge, settingsShown]);

  // Today's figures, recomputed by the engine whenever the screen is shown again or its
  // inputs change (the day is read anew each time).
  const todayShown = settings !== null && route.name === 'tabs' && tab === 'today';
  useEffect(() => {
    if (!todayShown) return;
    let current = true;
    void bridge.invoke('today_overview').then((next) => { if (current) setOverview(next); }, (error: unknown) => {
      if (current) setSaveError(failureNotice(TODAY_FAILED, error));
    });
    return () => { current = false; };
  }, [bridge, todayShown, states, todayInputs]);

  // The quiz index is built by the engine after a frame has been drawn, and only when the
  // check is on or a vocabulary-size screen is wanted; a change before then cancels it.
  const wantsQuizIndex = settings !== null && (settings.quizEnabled || (route.name === 'tabs' && tab === 'stats')
    || route.name === 'vocabMeasure' || route.name === 'vocabDetail');
  useEffect(() => {
    if (!wantsQuizIndex || quizIndexReady.current) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const frame = requestAnimationFrame(() => {
      timer = setTimeout(() => {
        void bridge.invoke('quiz_index_prepare').then(() => {
          quizIndexReady.current = true;
          setVocabLook((n) => n + 1);
        }, () => {});
      }, 0);
    });
    return () => { cancelAnimationFrame(frame); clearTimeout(timer); };
  }, [bridge, wantsQuizIndex]);

  // The vocabulary figures, while a vocabulary screen is wanted: asked for again when one
  // becomes wanted, when the states change, and when the window gains focus or its
  // visibility changes (the engine reads the day each time, so a window left open over
  // midnight counts the new day, and recomputes only when its inputs changed).
  const vocabWanted = settings !== null && ((route.name === 'tabs' && tab === 'stats')
    || route.name === 'vocabMeasure' || route.name === 'vocabDetail');
  useEffect(() => {
    const look = () => setVocabLook((n) => n + 1);
    window.addEventListener('focus', look);
    document.addEventListener('visibilitychange', look);
    return () => {
      window.removeEventListener('focus', look);
      document.removeEventListener('visibilitychange', look);
    };
  }, []);
  useEffect(() => {
    if (!vocabWanted) return;
    let current = true;
    void bridge.invoke('vocab_overview').then((next) => { if (current) setVocab(next); }, () => {});
    return () => { current = false; };
  }, [bridge, vocabWanted, route.name, states, vocabLook]);

  // The relations are read once, when first wanted: with the check on (advanced questions)
  // or on the session and word routes (families).
  const wantsRelations = settings !== null && (settings.quizEnabled || route.name === 'session' || route.name === 'word');
  const relationsAsked = useRef(false);
  useEffect(() => {
    if (!wantsRelations || relationsAsked.current) return;
    relationsAsked.current = true;
    void bridge.invoke('relations_prepare').catch(() => { relationsAsked.current = false; });
  }, [bridge, wantsRelations]);

  // A setting takes effect at once; when its write fails, the engine shows the banner and
  // keeps the stored value, which the screens then show again.
  const changeSetting = useCallback(async (change: Partial<ShellSettings>, write: () => Promise<unknown>) => {
    setSettings((known) => (known ? { ...known, ...change } : known));
    try {
      await write();
    } catch {
      const stored = await bridge.invoke('settings_current').catch(() => null);
      if (stored) {
        speaker.rate = stored.speechRate;
        setSettings(stored);
      }
    }
    setTodayInputs((n) => n + 1);
  }, [bridge, speaker]);
  const chooseLevel = (level: number) =>
    changeSetting({ selectedLevel: level }, () => bridge.invoke('settings_set', { key: 'selectedLevel', value: level }));
  const chooseToeicMode = (mode: ToeicModeName) =>
    changeSetting({ toeicMode: mode }, () => bridge.invoke('settings_set', { key: 'toeicMode', value: mode }));
  const changeSections = (expanded: boolean) => changeSetting({ sectionsExpandedByDefault: expanded },
    () => bridge.invoke('settings_set', { key: 'sectionsExpandedByDefault', value: expanded }));
  const changeRate = (rate: number) => {
    speaker.rate = rate;
    void changeSetting({ speechRate: rate }, () => bridge.invoke('settings_set', { key: 'speechRate', value: rate }));
  };
  const changeQuizEnabled = (enabled: boolean) => changeSetting(enabled ? { quizEnabled: true, quizIntroShown: true }
    : { quizEnabled: false }, () => bridge.invoke('quiz_enabled_set', { enabled }));
  // The start-up check is an important setting: a failed write shows the save-error banner.
  const changeAutoUpdateCheck = (enabled: boolean) => {
    void changeSetting({ autoUpdateCheck: enabled }, () => bridge.invoke('auto_update_check_set', { enabled }));
    if (enabled) updates.check();
  };
  const updateSection = updates.status?.configured && settings ? (
    <UpdateSection autoCheck={settings.autoUpdateCheck} endpointHost={updates.status.endpointHost}
      phase={updates.phase} onChangeAutoCheck={changeAutoUpdateCheck} onCheck={updates.check}
      onInstall={updates.install} />
  ) : null;
  const answerIntro = (accepted: boolean) => changeSetting(
    accepted ? { quizEnabled: true, quizIntroShown: true } : { quizIntroShown: true },
    () => (accepted ? bridge.invoke('quiz_enabled_set', { enabled: true }) : bridge.invoke('quiz_intro_mark_shown')));

  // Opening a family member: nothing when the dictionary lacks it; otherwise the trail rule,
  // so that going back and forth never makes the back trail grow.
  const openKin = useCallback(async (from: { wordID: string; trail: string[] }, member: string) => {
    try {
      await bridge.invoke('word_get', { wordID: member });
    } catch {
      return;
    }
    const trail = kinTrailAfterOpen([...from.trail, from.wordID], member);
    setRoute({ name: 'word', wordID: member, trail: trail.slice(0, -1) });
  }, [bridge]);

  const session = useMemo(() => route.name === 'session'
    ? new SessionModel(bridgeEngine(bridge, true), route.queue, route.limit, () => performance.now(),
      (text) => speaker.speak(text))
    : null, [bridge, route, speaker]);

  // The sync screen's and the account section's requests; the engine tells every change of
  // the sync state (sync_status) and of the progress (progress_changed).
  const ignore = () => {};
  const syncActions = useMemo(() => ({
    // A key that could not be stored changes nothing and shows nothing.
    createKey: () => void bridge.invoke('sync_create_key').catch(ignore),
    enterKey: (key: string) => bridge.invoke('sync_enter_key', { key }).catch(() => true),
    switchOff: () => void bridge.invoke('sync_switch_off').catch(ignore),
    syncNow: () => void bridge.invoke('sync_now').catch(ignore),
    deleteServerData: () => bridge.invoke('sync_delete_server_data'),
  }), [bridge]);
  const accountActions = useMemo<AccountActions>(() => ({
    requestCode: (email) => bridge.invoke('account_request_code', { email }),
    signIn: (challenge, code) => bridge.invoke('account_sign_in', { challenge, code }),
    confirmMerge: () => bridge.invoke('account_confirm_merge'),
    cancelMerge: () => bridge.invoke('account_cancel_merge'),
    signOut: () => bridge.invoke('account_sign_out'),
    deleteAccount: (scope) => bridge.invoke('account_delete', { scope }),
  }), [bridge]);

  const kinFor = useCallback((wordID: string) => bridge.invoke('word_kin', { wordID }), [bridge]);

  const closeSession = useCallback(() => {
    setRoute({ name: 'tabs' });
    void readProgress().catch((error: unknown) => setSaveError(failureNotice(START_FAILED, error)));
  }, [readProgress]);

  // The tab list's keys select the tab they move to and put the focus on it.
  const onTabKey = (event: KeyboardEvent<HTMLElement>) => {
    const next = tabAfterKey(TAB_NAMES, tab, event.key);
    if (next === null) return;
    event.preventDefault();
    setTab(next);
    document.getElementById(tabID(next))?.focus();
  };

  const startFailure = startFailed !== null && (
    <div className="loading" role="alert">
      <p>{startFailed}</p>
      <button type="button" onClick={() => retryStart.current()}>{RETRY}</button>
    </div>
  );

  if (states === null) {
    if (storeProblem) return <StoreProblem problem={storeProblem} onRetry={retryStore} onMoveAside={moveStoreAside} />;
    return <main>{startFailure || <p className="loading">{LOADING_TEXT}</p>}</main>;
  }

  if (session) {
    return (
      <ReviewSession model={session} onClose={closeSession} speak={(text) => speaker.speak(text)}
        sectionsExpanded={settings?.sectionsExpandedByDefault ?? true} kinFor={kinFor} banner={saveStatusBanner} />
    );
  }

  if (route.name === 'word') {
    const back = () => setRoute(route.trail.length > 0
      ? { name: 'word', wordID: route.trail[route.trail.length - 1]!, trail: route.trail.slice(0, -1) }
      : { name: 'tabs' });
    return (
      <main className="full-window" data-route="word">
        <WordDetail bridge={bridge} wordID={route.wordID} speak={(text) => speaker.speak(text)}
          sectionsExpanded={settings?.sectionsExpandedByDefault ?? true} onBack={back}
          onOpenKin={(member) => void openKin(route, member)} />
      </main>
    );
  }

  if (route.name === 'vocabMeasure') {
    return <VocabMeasure bridge={bridge} speak={(text) => speaker.speak(text)} onClose={() => setRoute({ name: 'tabs' })} />;
  }

  if (route.name === 'vocabDetail') {
    return (
      <main className="full-window" data-route="vocabDetail">
        <VocabDetail overview={vocab} onBack={() => setRoute({ name: 'tabs' })} />
      </main>
    );
  }

  if (route.name === 'dataSources') {
    return (
      <main className="full-window" data-route="dataSources">
        <DataSources onBack={() => setRoute({ name: 'tabs' })} />
      </main>
    );
  }

  if (route.name === 'sync') {
    return (
      <main className="full-window" data-route="sync">
        {sync && (
          <SyncSettings status={sync} account={<AccountSettings status={sync} actions={accountActions} />}
            onCreateKey={syncActions.createKey} onEnterKey={syncActions.enterKey} onSwitchOff={syncActions.switchOff}
            onSyncNow={syncActions.syncNow} onDeleteServerData={syncActions.deleteServerData}
            onBack={() => { setTab('settings'); setRoute({ name: 'tabs' }); }} />
        )}
      </main>
    );
  }

  if (route.name !== 'tabs') {
    return (
      <main className="full-window" data-route={route.name}>
        <div className="screen">
          <button type="button" className="back" onClick={() => setRoute({ name: 'tabs' })}>← 戻る</button>
        </div>
        <TitleOnly title={ROUTE_TITLES[route.name]} />
      </main>
    );
  }

  // The current tab's screen; the other tabs' panels stay empty.
  const shown = tab === 'settings' ? (
    settings && (
      <Settings speechRate={settings.speechRate} sectionsExpanded={settings.sectionsExpandedByDefault}
        quizEnabled={settings.quizEnabled} syncSummary={sync && syncSummary(sync)} dictionary={dictionary}
        version={version} onChangeRate={changeRate} onPlaySample={() => speaker.speak(SAMPLE_PHRASE)}
        onChangeSections={(expanded) => void changeSections(expanded)}
        onChangeQuizEnabled={(enabled) => void changeQuizEnabled(enabled)}
        onOpenSync={() => setRoute({ name: 'sync' })} onResetProgress={() => void resetProgress()}
        onOpenDataSources={() => setRoute({ name: 'dataSources' })} updateSection={updateSection} />
    )
  ) : tab === 'levels' ? (
    <Levels bridge={bridge} states={states} onOpenWord={(wordID) => setRoute({ name: 'word', wordID, trail: [] })} />
  ) : tab === 'stats' ? (
    <Stats bridge={bridge} states={states} vocabularyCard={vocab && (
      <VocabCard overview={vocab} onMeasure={() => setRoute({ name: 'vocabMeasure' })}
        onOpenDetail={() => setRoute({ name: 'vocabDetail' })} />
    )} />
  ) : tab === 'today' ? (
    overview && settings && (
      <Today overview={overview} selectedLevel={settings.selectedLevel} toeicMode={settings.toeicMode}
        onChooseLevel={(level) => void chooseLevel(level)} onChooseToeicMode={(mode) => void chooseToeicMode(mode)}
        onStart={(queue, limit) => setRoute({ name: 'session', queue, limit })}
        onOpenWord={(wordID) => setRoute({ name: 'word', wordID, trail: [] })}
        onAnswerIntro={(accepted) => void answerIntro(accepted)} />
    )
  ) : null;

  return (
    <div className="tab-frame" data-settings={settings ? 'read' : 'reading'}>
      <header className="tab-header">
        {saveStatusBanner}
        {saveError !== null && <SaveErrorBanner message={saveError} onClose={() => setSaveError(null)} />}
        <UpdateBanner phase={updates.phase} dismissed={updates.dismissed} onInstall={updates.install}
          onLater={updates.later} />
        {movedAside !== null && (
          <div className="notice moved-aside" role="status">
            <span className="message">{movedAsideText(movedAside)}</span>
            <button type="button" onClick={() => setMovedAside(null)}>閉じる</button>
          </div>
        )}
        {startFailure}
        <nav className="tab-bar" aria-label="画面">
          <div role="tablist" className="tab-list" onKeyDown={onTabKey}>
            {TABS.map(({ tab: each, label }) => (
              <button key={each} type="button" role="tab" className="tab" id={tabID(each)} aria-controls={panelID(each)}
                aria-selected={each === tab} tabIndex={each === tab ? 0 : -1} onClick={() => setTab(each)}>
                {label}
              </button>
            ))}
          </div>
        </nav>
      </header>
      <main className="tab-main">
        {TAB_NAMES.map((each) => (
          // Focusable, so that a panel without controls can be reached and scrolled by keys.
          <div key={each} role="tabpanel" id={panelID(each)} aria-labelledby={tabID(each)} hidden={each !== tab}
            tabIndex={0} data-tab={each}>
            {each === tab && shown}
          </div>
        ))}
      </main>
      {question && (
        <ConfirmDialog question={question.question} confirmLabel={question.confirmLabel} danger
          onAnswer={question.answer} />
      )}
    </div>
  );
}
