import { describe, expect, test } from 'vitest';
import {
  DEFAULT_RATE, Speaker, mapRate, pickVoice, readPronunciationIndex,
  type Recording, type SpeakerPlatform, type VoiceLike,
} from './speaker';

describe('mapRate', () => {
  test.each([
    [0.42, 1.0], [0.3, 0.714], [0.6, 1.429], [0.1, 0.5], [1.0, 1.6],
  ])('rate %f speaks at factor %f', (rate, factor) => {
    expect(mapRate(rate)).toBeCloseTo(factor, 3);
  });
});

describe('pickVoice', () => {
  const voice = (name: string, lang: string, localService: boolean) => ({ name, lang, localService });
  test.each([
    ['an exact network voice beats a local voice of another region',
      [voice('gb', 'en-GB', true), voice('us', 'en-US', false)], 'us'],
    ['an exact local voice beats an exact network voice, whatever the separator',
      [voice('net', 'en-US', false), voice('local', 'en_US', true)], 'local'],
    ['the first exact voice when none is local',
      [voice('a', 'en-us', false), voice('b', 'en-US', false)], 'a'],
    ['a local voice of the same language when none is exact',
      [voice('au', 'en-AU', false), voice('gb', 'en-GB', true)], 'gb'],
    ['nothing for another language only', [voice('fr', 'fr-FR', true)], null],
  ])('%s', (_, voices, chosen) => {
    expect(pickVoice(voices, 'en-US')?.name ?? null).toBe(chosen);
  });
});

describe('readPronunciationIndex', () => {
  test('keeps entries with a string file and treats anything else as empty', () => {
    expect([...readPronunciationIndex({
      items: { light: { file: 'pron_light.mp3', ipa: 'laɪt' }, right: { ipa: 'raɪt' }, led: { file: 3 } },
    })]).toEqual([['light', 'pron_light.mp3']]);
    for (const broken of [null, 'text', { items: [] }, { items: 'x' }, {}]) {
      expect(readPronunciationIndex(broken).size).toBe(0);
    }
  });
});

// A synthesizer and a player that record what they were asked to do; recordings start
// or fail when the test says so.
class Deferred {
  promise: Promise<void>;
  resolve!: () => void;
  reject!: (error: Error) => void;
  constructor() {
    this.promise = new Promise((resolve, reject) => { this.resolve = resolve; this.reject = reject; });
  }
}

function fakes(options: { voices?: VoiceLike[]; index?: Promise<unknown>; synthesizer?: boolean } = {}) {
  const events: string[] = [];
  const log: string[] = [];
  const recordings: { path: string; rate: number; started: Deferred }[] = [];
  let voices = options.voices ?? [{ lang: 'en-US', localService: false }];
  let voicesChanged: (() => void) | null = null;
  const delays: { ms: number; fire: () => void }[] = [];
  const platform: SpeakerPlatform<VoiceLike> = {
    synthesizer: options.synthesizer === false ? null : {
      voices: () => voices,
      onceVoicesChange: (callback) => { voicesChanged = callback; },
      speak: ({ text, rate, voice }) => events.push(`say ${text} @${rate.toFixed(3)}${voice ? ` ${voice.lang}` : ''}`),
      cancel: () => events.push('cancel'),
    },
    openRecording: (path, rate): Recording => {
      const started = new Deferred();
      recordings.push({ path, rate, started });
      return {
        start: () => { events.push(`play ${path} @${rate.toFixed(3)}`); return started.promise; },
        pause: () => events.push(`pause ${path}`),
      };
    },
    loadIndex: () => options.index ?? Promise.resolve({ items: { light: { file: 'pron_light.mp3' } } }),
    delay: (ms) => new Promise((resolve) => delays.push({ ms, fire: resolve })),
    log: (line) => log.push(line),
  };
  return {
    platform, events, log, recordings, delays,
    setVoices: (next: VoiceLike[]) => { voices = next; voicesChanged?.(); },
  };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('Speaker', () => {
  test.each(['Light', 'LIGHT', '  light  '])('"%s" plays the recording of light', async (text) => {
    const f = fakes();
    const speaker = new Speaker(f.platform);
    speaker.speak(text);
    await settle();
    expect(f.recordings.map((r) => r.path)).toEqual(['./pron/pron_light.mp3']);
    f.recordings[0]!.started.resolve();
    await settle();
    expect(f.log).toEqual(['[speaker] 同梱の音声で鳴らした: ./pron/pron_light.mp3']);
    expect(f.events.some((e) => e.startsWith('say'))).toBe(false);
  });

  test('a phrase goes to the synthesizer at the mapped rate with the chosen voice', async () => {
    const f = fakes();
    const speaker = new Speaker(f.platform);
    speaker.rate = 0.3;
    speaker.speak('light bulb');
    await settle();
    expect(f.recordings).toEqual([]);
    expect(f.events.at(-1)).toBe('say light bulb @0.714 en-US');
    expect(f.log).toEqual(['[speaker] 端末内蔵の声で鳴らした: light bulb']);
  });

  test('recordings play at the mapped rate', async () => {
    const f = fakes();
    const speaker = new Speaker(f.platform);
    speaker.rate = 0.6;
    speaker.speak('light');
    await settle();
    expect(f.recordings[0]!.rate).toBeCloseTo(1.429, 3);
  });

  test('a recording that cannot start is synthesized instead', async () => {
    const f = fakes();
    const speaker = new Speaker(f.platform);
    speaker.speak('light');
    await settle();
    f.recordings[0]!.started.reject(new Error('decode'));
    await settle();
    expect(f.events.at(-1)).toBe(`say light @${(1).toFixed(3)} en-US`);
  });

  test('a broken index sends every word to the synthesizer', async () => {
    const f = fakes({ index: Promise.reject(new Error('not JSON')) });
    const speaker = new Speaker(f.platform);
    speaker.speak('light');
    await settle();
    expect(f.recordings).toEqual([]);
    expect(f.events.at(-1)).toBe('say light @1.000 en-US');
  });

  test('without a synthesizer recorded words still play and the rest is silent', async () => {
    const f = fakes({ synthesizer: false });
    const speaker = new Speaker(f.platform);
    expect(speaker.available).toBe(false);
    speaker.speak('light bulb');
    speaker.speak('light');
    await settle();
    f.recordings[0]!.started.resolve();
    await settle();
    expect(f.log).toEqual(['[speaker] 同梱の音声で鳴らした: ./pron/pron_light.mp3']);
  });

  test('a newer call stops a recording that has not started yet, and it never speaks', async () => {
    const f = fakes();
    const speaker = new Speaker(f.platform);
    speaker.speak('light');
    await settle();
    speaker.speak('light bulb');
    f.recordings[0]!.started.resolve();
    await settle();
    expect(f.events).toContain('pause ./pron/pron_light.mp3');
    expect(f.log).toEqual(['[speaker] 端末内蔵の声で鳴らした: light bulb']);
  });

  test('a failed start of an overtaken recording does not fall back to the synthesizer', async () => {
    const f = fakes();
    const speaker = new Speaker(f.platform);
    speaker.speak('light');
    await settle();
    speaker.stop();
    f.recordings[0]!.started.reject(new Error('aborted'));
    await settle();
    expect(f.events.filter((e) => e.startsWith('say'))).toEqual([]);
  });

  test('the same word again stops the first and starts from the beginning', async () => {
    const f = fakes();
    const speaker = new Speaker(f.platform);
    speaker.speak('light');
    await settle();
    f.recordings[0]!.started.resolve();
    await settle();
    speaker.speak('light');
    await settle();
    expect(f.events).toEqual([
      'cancel', 'play ./pron/pron_light.mp3 @1.000',
      'cancel', 'pause ./pron/pron_light.mp3', 'play ./pron/pron_light.mp3 @1.000',
    ]);
  });

  test('calls waiting for the voices: only the newest speaks, with the voices that arrived', async () => {
    const f = fakes({ voices: [] });
    const speaker = new Speaker(f.platform);
    speaker.speak('first phrase');
    speaker.speak('second phrase');
    await settle();
    expect(f.events.filter((e) => e.startsWith('say'))).toEqual([]);
    f.setVoices([{ lang: 'en-GB', localService: true }]);
    await settle();
    expect(f.events.filter((e) => e.startsWith('say'))).toEqual(['say second phrase @1.000 en-GB']);
  });

  test('without any voice notice the default voice speaks after three seconds', async () => {
    const f = fakes({ voices: [] });
    const speaker = new Speaker(f.platform);
    speaker.speak('phrase');
    await settle();
    expect(f.delays.map((d) => d.ms)).toEqual([3000]);
    f.delays[0]!.fire();
    await settle();
    expect(f.events.at(-1)).toBe('say phrase @1.000');
  });

  test('a recorded word right after start-up plays without waiting for the voices', async () => {
    const f = fakes({ voices: [] });
    const speaker = new Speaker(f.platform);
    speaker.speak('light');
    await settle();
    expect(f.recordings.length).toBe(1);
  });

  test('an empty text does nothing and the rate starts at its default', () => {
    const f = fakes();
    const speaker = new Speaker(f.platform);
    speaker.speak('   ');
    expect(f.events).toEqual([]);
    expect(speaker.rate).toBe(DEFAULT_RATE);
  });
});
