// Start-up: one speaker for the run, the shell rendered into #root.
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App, LOADING_TEXT } from './App';
import { nativeBridge } from './api/bridge';
import { Speaker } from './audio/speaker';
import { webSpeakerPlatform } from './audio/webPlatform';
import './theme/theme.css';

// The speaker's diagnostic lines go to the console and to a short list the page keeps,
// where the end-to-end tests read them.
const speechLog: string[] = [];
const speaker = new Speaker(webSpeakerPlatform((line) => {
  console.info(line);
  speechLog.push(line);
  if (speechLog.length > 50) speechLog.shift();
}));
Object.defineProperty(window, 'tesmelSpeech', {
  value: Object.freeze({ speak: (text: string) => speaker.speak(text), log: speechLog }),
});

// The bundle is loaded async, so it may arrive before the document has been parsed.
function start() {
  const root = document.getElementById('root')!;
  const bridge = nativeBridge();
  if (bridge) {
    createRoot(root).render(
      <StrictMode>
        <App bridge={bridge} speaker={speaker} />
      </StrictMode>,
    );
  } else {
    // Without the host there is no engine: the loading line stays, as after a failed load.
    root.innerHTML = `<p class="loading">${LOADING_TEXT}</p>`;
  }
}

if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start, { once: true });
else start();
