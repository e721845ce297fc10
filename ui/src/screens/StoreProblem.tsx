// The screen shown instead of the loading line when the progress store did not open: what
// happened in one sentence, the file, and the ways on that fit the cause.
import { useState } from 'react';
import { asCommandError } from '../api/bridge';
import type { StoreProblem as Problem } from '../api/commands';

export const STORE_PROBLEM_TEXT: Record<Problem['cause'], string> = {
  damaged: '学習の記録のファイルが壊れていて、読み込めませんでした。',
  newerVersion: '学習の記録のファイルは新しいバージョンの Tesmel で保存されていて、このバージョンでは開けません。',
  foreign: '学習の記録の場所に、Tesmel のものではないファイルがあります。',
  noPermission: '学習の記録のファイルに書き込めません（読み取り専用か、権限がありません）。',
  noSpace: 'ディスクの空き容量が足りないため、学習の記録のファイルを開けませんでした。',
  inUse: '別の Tesmel が同じ学習の記録を使っています。',
  other: '学習の記録のファイルを開けませんでした。',
};
export const NEWER_NEEDED = '新しい Tesmel に更新してください。ファイルはそのまま残してあります。';
export const IN_USE_HINT = 'もう一方の Tesmel を閉じてから「再試行」を押してください。';
export const MOVE_ASIDE = '別の名前で残して、新しく始める';
export const MOVE_ASIDE_FAILED = 'ファイルを移せませんでした。';
export const RETRY_STORE = '再試行';

export interface StoreProblemProps {
  problem: Problem;
  onRetry: () => Promise<unknown>;
  onMoveAside: () => Promise<unknown>;
}

export function StoreProblem({ problem, onRetry, onMoveAside }: StoreProblemProps) {
  const [working, setWorking] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const act = (run: () => Promise<unknown>, failureText: string) => async () => {
    setWorking(true);
    setFailure(null);
    try {
      await run();
    } catch (error) {
      const failed = asCommandError(error);
      setFailure(failed.forLearner ? failed.message : failureText);
    } finally {
      setWorking(false);
    }
  };
  const movable = problem.cause === 'damaged' || problem.cause === 'foreign';
  return (
    <main className="store-problem" data-cause={problem.cause}>
      <div role="alert">
        <h1 className="what">{STORE_PROBLEM_TEXT[problem.cause]}</h1>
        {problem.cause === 'newerVersion' && <p>{NEWER_NEEDED}</p>}
        {problem.cause === 'inUse' && <p>{IN_USE_HINT}</p>}
        <p className="path">ファイル: <code>{problem.path}</code></p>
      </div>
      {failure && <p className="failure">{failure}</p>}
      <div className="actions">
        <button type="button" disabled={working} onClick={act(onRetry, STORE_PROBLEM_TEXT.other)}>{RETRY_STORE}</button>
        {movable && (
          <button type="button" disabled={working} onClick={act(onMoveAside, MOVE_ASIDE_FAILED)}>{MOVE_ASIDE}</button>
        )}
      </div>
    </main>
  );
}
