// The sync screen's and the account section's words, and the input rules that must decide
// as the learner types (the key itself is checked by the engine).
import { asCommandError } from '../api/bridge';

export const SYNC_HEADING = '端末間の同期';
export const NOT_CONFIGURED = '準備中です。';
export const KEY_INVALID = 'キーが正しくありません。26文字を確認してください。';
export const DELETE_FAILED = '消せませんでした。通信を確かめてもう一度お試しください。';
export const ACCOUNT_FAILED = '通信に失敗しました';
export const KEY_PLACEHOLDER = 'ABCD-EFGH-JKMN-PQRS-TVWX-YZ23-45';
export const EMAIL_PLACEHOLDER = 'you@example.com';
export const CODE_PLACEHOLDER = '123456';
export const CODE_LENGTH = 6;

export const START_NOTE = 'アカウントは要りません。26文字のキー1つで端末をつなぎます。';
export const STOP_NOTE = '同期を止めても、この PC の進捗もサーバのデータも消えません（他の端末が使っています）。';
export const DELETE_NOTE = 'サーバーにある学習の記録も消したいときは、こちら（他の端末の同期も止まります）。';
export const KEY_WARNING_MIDDLE = 'このキーを知っている人は、誰でもあなたの学習の記録を読めます。';
export const SIGNED_IN_KEY_NOTE = 'メールでログインしているので、別の端末でも同じアドレスでログインすればこのキーを取り出せます。';
export const SIGNED_OUT_KEY_NOTE_BEFORE = 'メールもパスワードも預かっていないので、';
export const SIGNED_OUT_KEY_NOTE_BOLD = 'キーを失くしても再発行できません。';
export const SIGNED_OUT_KEY_NOTE_AFTER = '他の端末に入れるまで、控えを安全な場所に保管してください（下の「メールでつなぐ」を使えば控えは要りません）。';

export const MERGE_TEXT = 'このアカウントには、別の端末で使っている同期キーが入っています。'
  + ' この PC をそのキーに切り替え、この PC の進捗をアカウント側へ合流させます（語ごとに新しい方が残ります）。'
  + ' この PC の進捗は消えません。';
export const SIGNED_IN_TEXT = 'ログインしています。別の端末でも同じメールアドレスでログインすれば、同期キーを打たずにつながります。';
export const SIGNED_OUT_TEXT = 'アカウントは無くても使えます。別の端末に同期キーを打ちたくない人だけ、メールで届くコードでログインできます。'
  + ' メールアドレスそのものは保存しません。';
export const DELETE_ALL_NOTE = '：アカウントと、サーバーにある学習の記録を消して、同期をやめます。 この PC の進捗は残ります。';
export const DELETE_ACCOUNT_NOTE = '：ログインできなくなるだけで、同期キーでの同期は続きます。';

// Who receives the address (the build's mail processor, or the account service's host).
export const mailNote = (recipient: string) => `確認コードを送るため、メールアドレスを送信事業者（${recipient}）に渡します。`;
export const codeNote = (email: string) => `${email} に届いた6桁を入れてください（10分間有効）。`;

// The code field keeps digits only, at most six, whatever was typed or pasted.
export const codeInput = (typed: string) => typed.replace(/\D/g, '').slice(0, CODE_LENGTH);
export const canSendCode = (email: string, busy: boolean) => !busy && email.includes('@');
export const canSignIn = (code: string, busy: boolean) => !busy && /^\d{6}$/.test(code);

// The stored key in display form: groups of four joined by "-".
export const keyDisplay = (key: string) => key.match(/.{1,4}/g)?.join('-') ?? '';

// Local date and time in Japanese numeric form, e.g. 2026/1/5 9:03:07.
export function syncTimeText(unixSeconds: number): string {
  const at = new Date(unixSeconds * 1000);
  const two = (n: number) => String(n).padStart(2, '0');
  return `${at.getFullYear()}/${at.getMonth() + 1}/${at.getDate()} ${at.getHours()}:${two(at.getMinutes())}:${two(at.getSeconds())}`;
}

export const statusLine = (phaseText: string, lastSyncedAt: number | null) =>
  lastSyncedAt === null ? phaseText : `${phaseText} ／ 最終同期: ${syncTimeText(lastSyncedAt)}`;

// An account failure's line: the engine's words for the learner, or the general one.
export function accountFailure(error: unknown): string {
  const failure = asCommandError(error);
  return failure.forLearner ? failure.message : ACCOUNT_FAILED;
}
