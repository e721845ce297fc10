import { describe, expect, it } from 'vitest';
import { CommandError } from '../api/bridge';
import {
  ACCOUNT_FAILED, accountFailure, canSendCode, canSignIn, codeInput, keyDisplay, mailNote, statusLine, syncTimeText,
} from './syncText';

describe('code field', () => {
  it.each([
    ['123456', '123456'],
    ['123 456', '123456'],
    ['12-34-56', '123456'],
    [' 1２3456 ', '13456'],  // full-width digits are not the code's digits
    ['1234567', '123456'],
    ['abc', ''],
    ['12345', '12345'],
  ])('%j keeps %j', (typed, kept) => expect(codeInput(typed)).toBe(kept));

  it.each([
    ['123456', false, true],
    ['12345', false, false],
    ['123456', true, false],
    ['', false, false],
  ])('ログイン with %j, busy %j: enabled %j', (code, busy, enabled) => expect(canSignIn(code, busy)).toBe(enabled));
});

describe('address field', () => {
  it.each([
    ['a@b', false, true],
    ['ab', false, false],
    ['', false, false],
    ['a@b', true, false],
  ])('コードを送る with %j, busy %j: enabled %j', (email, busy, enabled) =>
    expect(canSendCode(email, busy)).toBe(enabled));

  it('names the recipient of the address', () => {
    expect(mailNote('Resend／米国')).toBe('確認コードを送るため、メールアドレスを送信事業者（Resend／米国）に渡します。');
    expect(mailNote('accounts.example.com')).toBe('確認コードを送るため、メールアドレスを送信事業者（accounts.example.com）に渡します。');
  });
});

describe('key display', () => {
  it.each([
    ['ABCDEFGHJKMNPQRSTVWXYZ2345', 'ABCD-EFGH-JKMN-PQRS-TVWX-YZ23-45'],
    ['ABCD', 'ABCD'],
    ['', ''],
  ])('%j shows as %j', (key, shown) => expect(keyDisplay(key)).toBe(shown));
});

describe('status line', () => {
  const local = (y: number, mo: number, d: number, h: number, mi: number, s: number) =>
    new Date(y, mo - 1, d, h, mi, s).getTime() / 1000;
  it.each([
    [local(2026, 1, 5, 9, 3, 7), '2026/1/5 9:03:07'],
    [local(2026, 12, 31, 23, 59, 59), '2026/12/31 23:59:59'],
    [local(2027, 10, 10, 0, 0, 0), '2027/10/10 0:00:00'],
  ])('%j is %j', (at, text) => expect(syncTimeText(at)).toBe(text));

  it('adds the last sync time when known', () => {
    expect(statusLine('未設定', null)).toBe('未設定');
    expect(statusLine('同期しました（受信 12 件）', local(2026, 1, 5, 9, 3, 7)))
      .toBe('同期しました（受信 12 件） ／ 最終同期: 2026/1/5 9:03:07');
  });
});

describe('account failures', () => {
  it.each([
    [new CommandError('account_sign_in', 'unauthorized', 'コードが違います', true), 'コードが違います'],
    [new CommandError('account_sign_in', 'network', 'curl: timeout', false), ACCOUNT_FAILED],
    [new Error('boom'), ACCOUNT_FAILED],
  ])('%s shows %j', (error, text) => expect(accountFailure(error)).toBe(text));
});
