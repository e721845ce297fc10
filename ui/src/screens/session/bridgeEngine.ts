// The session's engine over the command bridge.
import type { Bridge } from '../../api/bridge';
import type { SessionEngine } from './sessionModel';

export function bridgeEngine(bridge: Bridge, offersMore: boolean): SessionEngine {
  return {
    view: (wordID, backSeen) => bridge.invoke('review_view', { wordID, backSeen }),
    grade: (wordID, rating) => bridge.invoke('review_grade', { wordID, rating }),
    restore: (state) => bridge.invoke('review_restore', { state }),
    answer: (wordID, answer, seconds) => bridge.invoke('review_answer', { wordID, answer, seconds }),
    nextBatch: offersMore ? (served, limit) => bridge.invoke('review_next_batch', { served, limit }) : null,
    // The dictionary lacks the word: nothing opens.
    wordOf: (wordID) => bridge.invoke('word_get', { wordID }).catch(() => null),
  };
}
