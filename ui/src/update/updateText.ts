// What the update banner and the settings' update section say for each phase.
import type { UpdatePhase } from '../api/commands';

export const INSTALL_AND_RESTART = '更新して再起動';
export const LATER = 'あとで';
export const CHECK_NOW = '今すぐ確認';
export const AUTO_CHECK_LABEL = '起動時に新しい版を確認する';
export const UPDATE_HEADING = 'アップデート';

function installingText(percent: number | null): string {
  return percent === null ? '更新しています…' : `更新しています… ${percent}%`;
}

// The banner's text, or null when the phase shows no banner.
export function bannerText(phase: UpdatePhase): string | null {
  if (phase.kind === 'available') return `新しい版 ${phase.version} があります。`;
  if (phase.kind === 'installing') return `${installingText(phase.percent)}（終わると再起動します）`;
  return null;
}

// The settings' status line.
export function statusLine(phase: UpdatePhase): string {
  switch (phase.kind) {
    case 'idle': return '';
    case 'checking': return '確認しています…';
    case 'latest': return '最新の版です。';
    case 'available': return `新しい版 ${phase.version} があります。`;
    case 'installing': return installingText(phase.percent);
    case 'failed': return `確認できませんでした（${phase.message}）`;
  }
}

// The note under the checkbox, naming the host that is asked.
export function updateNote(endpointHost: string): string {
  return `起動時に ${endpointHost} へ最新版の情報を問い合わせます（学習の記録は送りません）。 `
    + '新しい版があっても、「更新して再起動」を押すまで入れ替えません。';
}

// The learner's check cannot be asked again while one runs or an update installs.
export function checkDisabled(phase: UpdatePhase): boolean {
  return phase.kind === 'checking' || phase.kind === 'installing';
}
