import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { webSynthesizer } from './webPlatform';

// The Web Speech API is missing from the test page: a stand-in that records what reaches it.
class FakeSynthesis {
  calls: string[] = [];
  speaking = false;
  pending = false;
  getVoices() { return []; }
  addEventListener() {}
  speak(utterance: { text: string }) {
    this.calls.push(`speak ${utterance.text}`);
    this.speaking = true;
  }
  cancel() {
    this.calls.push('cancel');
    this.speaking = false;
  }
}

class FakeUtterance {
  lang = '';
  rate = 1;
  voice: unknown = null;
  constructor(readonly text: string) {}
}

describe('the web view synthesizer', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.stubGlobal('SpeechSynthesisUtterance', FakeUtterance);
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });
  // Two frames and the task after them: the scene that asked for speech has been painted.
  const paint = () => {
    vi.advanceTimersToNextFrame();
    vi.advanceTimersToNextFrame();
    vi.advanceTimersByTime(1);
  };
  const say = (text: string) => ({ text, lang: 'en-US', rate: 1, voice: null });
  // A synthesizer already speaking a word, with nothing recorded yet.
  const speaking = () => {
    const fake = new FakeSynthesis();
    const synth = webSynthesizer(fake as unknown as SpeechSynthesis);
    synth.speak(say('light'));
    paint();
    fake.calls = [];
    return { fake, synth };
  };

  test('reaches the synthesizer only after the paint, with the newest request alone', () => {
    const { fake, synth } = speaking();
    synth.cancel();
    synth.speak(say('bright'));
    synth.cancel();
    synth.speak(say('right'));
    vi.advanceTimersToNextFrame();
    expect(fake.calls).toEqual([]);
    paint();
    expect(fake.calls).toEqual(['cancel', 'speak right']);
  });

  test('a stop alone silences what is speaking, and costs nothing when all is quiet', () => {
    const { fake, synth } = speaking();
    synth.cancel();
    paint();
    expect(fake.calls).toEqual(['cancel']);
    synth.cancel();
    paint();
    expect(fake.calls).toEqual(['cancel']);
  });
});
