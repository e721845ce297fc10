// Speaks an English word or phrase: a bundled recording for the words whose L/R contrast
// matters, the platform's synthesizer for everything else. The newest call always wins.

export const DEFAULT_RATE = 0.42;
export const MIN_RATE = 0.3;
export const MAX_RATE = 0.6;

// The folder served with the screens that holds the pronunciation index and recordings.
export const DIR = './pron';

// The speed factor (1.0 = normal) for the speech-rate setting, for recordings and synthesis alike.
export function mapRate(rate: number): number {
  return Math.min(1.6, Math.max(0.5, rate / DEFAULT_RATE));
}

export interface VoiceLike {
  lang: string;
  localService: boolean;
}

function normaliseTag(tag: string): string {
  return tag.replace('_', '-').toLowerCase();
}

// The voice for a language: exact tag before same language, local before network, list
// order otherwise. Local voices first, so that speech works offline.
export function pickVoice<V extends VoiceLike>(voices: readonly V[], language = 'en-US'): V | null {
  const target = normaliseTag(language);
  const prefix = target.split('-')[0] ?? target;
  const exact = voices.filter((voice) => normaliseTag(voice.lang) === target);
  const sameLanguage = voices.filter((voice) => normaliseTag(voice.lang).startsWith(prefix));
  return exact.find((voice) => voice.localService) ?? exact[0]
    ?? sameLanguage.find((voice) => voice.localService) ?? sameLanguage[0] ?? null;
}

// The pronunciation index: word (lower case) -> recording file name. Anything unusable
// counts as empty, so every word goes to the synthesizer.
export function readPronunciationIndex(json: unknown): Map<string, string> {
  const index = new Map<string, string>();
  if (typeof json !== 'object' || json === null) return index;
  const items = (json as { items?: unknown }).items;
  if (typeof items !== 'object' || items === null || Array.isArray(items)) return index;
  for (const [key, entry] of Object.entries(items as Record<string, unknown>)) {
    const file = typeof entry === 'object' && entry !== null ? (entry as { file?: unknown }).file : undefined;
    if (typeof file === 'string') index.set(key, file);
  }
  return index;
}

// What the speaker needs of the platform's synthesizer.
export interface Synthesizer<V extends VoiceLike> {
  voices(): readonly V[];
  // Calls back once, the next time the list of voices changes.
  onceVoicesChange(callback: () => void): void;
  speak(utterance: { text: string; lang: string; rate: number; voice: V | null }): void;
  cancel(): void;
}

// One recording, opened at a speed factor. `start` settles when playback has started
// (resolves) or failed (rejects); `pause` silences it, also before it has started.
export interface Recording {
  start(): Promise<void>;
  pause(): void;
}

export interface SpeakerPlatform<V extends VoiceLike> {
  synthesizer: Synthesizer<V> | null;
  openRecording(path: string, rate: number): Recording;
  // The pronunciation index's parsed JSON; rejects when it is missing or not JSON.
  loadIndex(): Promise<unknown>;
  delay(ms: number): Promise<void>;
  log(line: string): void;
}

const VOICE_WAIT_MS = 3000;

export class Speaker<V extends VoiceLike = VoiceLike> {
  rate = DEFAULT_RATE;
  private readonly platform: SpeakerPlatform<V>;
  private readonly voices: Promise<readonly V[]>;
  private readonly index: Promise<Map<string, string>>;
  private current: Recording | null = null;
  private generation = 0;  // bumped by every speak and stop; a call runs while it is its own

  constructor(platform: SpeakerPlatform<V>) {
    this.platform = platform;
    this.voices = this.loadVoices();
    this.index = platform.loadIndex().then(readPronunciationIndex, () => new Map<string, string>());
  }

  get available(): boolean {
    return this.platform.synthesizer !== null;
  }

  // Starts speaking and returns at once; never fails from the caller's point of view.
  speak(text: string, language = 'en-US'): void {
    const trimmed = text.trim();
    if (!trimmed) return;
    this.stop();
    void this.run(trimmed, language, this.generation);
  }

  stop(): void {
    this.generation += 1;
    this.platform.synthesizer?.cancel();
    this.current?.pause();
    this.current = null;
  }

  private async run(text: string, language: string, mine: number): Promise<void> {
    const index = await this.index;
    if (mine !== this.generation) return;
    const file = language === 'en-US' ? index.get(text.toLowerCase()) : undefined;
    if (file !== undefined) {
      const path = `${DIR}/${file}`;
      const outcome = await this.play(path);
      if (outcome === 'overtaken') return;
      if (outcome === 'played') {
        this.platform.log(`[speaker] 同梱の音声で鳴らした: ${path}`);
        return;
      }
    }
    const synthesizer = this.platform.synthesizer;
    if (!synthesizer) return;
    const voices = await this.voices;
    if (mine !== this.generation) return;
    synthesizer.cancel();
    synthesizer.speak({ text, lang: language, rate: mapRate(this.rate), voice: pickVoice(voices, language) });
    this.platform.log(`[speaker] 端末内蔵の声で鳴らした: ${text}`);
  }

  private async play(path: string): Promise<'played' | 'overtaken' | 'failed'> {
    const recording = this.platform.openRecording(path, mapRate(this.rate));
    this.current = recording;
    try {
      await recording.start();
      return this.current === recording ? 'played' : 'overtaken';
    } catch {
      if (this.current !== recording) return 'overtaken';
      this.current = null;
      return 'failed';
    }
  }

  private loadVoices(): Promise<readonly V[]> {
    const synthesizer = this.platform.synthesizer;
    if (!synthesizer) return Promise.resolve([]);
    const now = synthesizer.voices();
    if (now.length > 0) return Promise.resolve(now);
    return new Promise((resolve) => {
      let settled = false;
      const settle = () => {
        if (settled) return;
        settled = true;
        resolve(synthesizer.voices());
      };
      synthesizer.onceVoicesChange(settle);
      void this.platform.delay(VOICE_WAIT_MS).then(settle);
    });
  }
}
