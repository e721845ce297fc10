// The speaker's platform in the web view: the Web Speech API and <audio> elements.
// Recordings are fetched and played from Blob URLs: the web view's media player cannot
// read the application's own scheme. The speed is set once playback has started, since
// an MP3 given its rate before play() can hang the media pipeline.
import type { Recording, SpeakerPlatform, Synthesizer } from './speaker';
import { DIR } from './speaker';
import { afterPaint } from '../afterPaint';

class BlobRecording implements Recording {
  private paused = false;
  private audio: HTMLAudioElement | null = null;
  private url: string | null = null;
  private readonly path: string;
  private readonly rate: number;

  constructor(path: string, rate: number) {
    this.path = path;
    this.rate = rate;
  }

  async start(): Promise<void> {
    const response = await fetch(this.path);
    if (!response.ok) throw new Error(`${this.path}: ${response.status}`);
    const blob = await response.blob();
    if (this.paused) throw new Error('paused before it started');
    this.url = URL.createObjectURL(blob);
    const audio = new Audio();
    this.audio = audio;
    audio.preservesPitch = true;
    audio.addEventListener('ended', () => this.release(), { once: true });
    audio.addEventListener('playing', () => {
      audio.defaultPlaybackRate = this.rate;
      audio.playbackRate = this.rate;
    }, { once: true });
    audio.src = this.url;
    try {
      await audio.play();
    } catch (error) {
      this.release();
      throw error;
    }
  }

  pause(): void {
    this.paused = true;
    this.audio?.pause();
    this.release();
  }

  private release(): void {
    if (this.url) URL.revokeObjectURL(this.url);
    this.url = null;
  }
}

// Runs only the latest of the requests given to it, once the scene being drawn now has
// been painted (see afterPaint).
function latestAfterPaint(): (work: () => void) => void {
  let job: (() => void) | null = null;
  return (work) => {
    const waiting = job !== null;
    job = work;
    if (waiting) return;
    afterPaint(() => {
      const run = job;
      job = null;
      run?.();
    });
  };
}

// The web view starts and stops its synthesizer synchronously on the page's thread (it
// synthesizes the text and brings its audio pipeline up or down before returning, 7 to 20 ms
// a word), so both wait until the card that asked for speech has been painted; only the
// newest request is carried out, as the speaker wants.
export function webSynthesizer(synth: SpeechSynthesis): Synthesizer<SpeechSynthesisVoice> {
  const later = latestAfterPaint();
  const silence = () => { if (synth.speaking || synth.pending) synth.cancel(); };
  return {
    voices: () => synth.getVoices(),
    onceVoicesChange: (callback) => synth.addEventListener('voiceschanged', callback, { once: true }),
    speak: ({ text, lang, rate, voice }) => {
      const utterance = new SpeechSynthesisUtterance(text);
      utterance.lang = lang;
      utterance.rate = rate;
      if (voice) utterance.voice = voice;
      later(() => {
        silence();
        synth.speak(utterance);
      });
    },
    cancel: () => later(silence),
  };
}

export function webSpeakerPlatform(log: (line: string) => void): SpeakerPlatform<SpeechSynthesisVoice> {
  const synth = typeof speechSynthesis === 'undefined' ? null : speechSynthesis;
  return {
    synthesizer: synth && webSynthesizer(synth),
    openRecording: (path, rate) => new BlobRecording(path, rate),
    loadIndex: async () => {
      const response = await fetch(`${DIR}/pronunciation.json`);
      if (!response.ok) throw new Error(`pronunciation index: ${response.status}`);
      return response.json();
    },
    delay: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
    log,
  };
}
