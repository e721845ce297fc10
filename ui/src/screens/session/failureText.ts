// What the learner reads when one of the session's engine calls fails: the step that
// failed, then what the failure's kind means for them. A message the engine wrote for the
// learner is shown as it is.
import type { CommandError } from '../../api/bridge';
import type { FailureKind } from '../../api/commands';
import type { FailedStep } from './sessionModel';

const STEP_TEXT: Record<FailedStep, string> = {
  view: 'この単語を表示できませんでした。',
  grade: '採点を記録できませんでした。',
  answer: '答えを確かめられませんでした。',
  undo: '1つ前に戻せませんでした。',
  batch: '続きの単語を用意できませんでした。',
};

const KIND_TEXT: Partial<Record<FailureKind, string>> = {
  busy: '準備中です。少し待ってから再試行してください。',
  storage: '記録を読み書きできません。空き容量を確認してください。',
  notFound: '辞書にない単語です。',
};

const OTHER_TEXT = '再試行するか、先へ進んでください。';

export const RETRY_LABEL = '再試行';

export function failureText(step: FailedStep, error: CommandError): string {
  if (error.forLearner) return error.message;
  return STEP_TEXT[step] + (KIND_TEXT[error.kind] ?? OTHER_TEXT);
}

// The way on without the call: past the word, or on with the session as it stands.
export function skipLabel(step: FailedStep): string {
  return step === 'grade' || step === 'undo' ? 'このまま続ける' : 'この単語をとばす';
}
