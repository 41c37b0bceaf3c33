import { describe, expect, it } from 'vitest';
import { canSubmit, hubBaseFrom, isMainlandPhone } from './loginModel';

describe('isMainlandPhone', () => {
  it.each([
    ['13912345678', true],
    [' 13912345678 ', true],
    ['19912345678', true],
    ['12912345678', false],
    ['1391234567', false],
    ['139123456789', false],
    ['+8613912345678', false],
  ])('%j → %s', (text, valid) => expect(isMainlandPhone(text)).toBe(valid));
});

describe('canSubmit', () => {
  const none = { email: '', phone: '', code: '', password: '' };
  it.each([
    ['login', 'email', { email: 'a@b.c', password: ' ' }, true],
    ['login', 'email', { email: '  ', password: 'x' }, false],
    ['login', 'phone', { phone: '13912345678', password: 'x' }, true],
    ['login', 'sms', { phone: '13912345678', password: 'x' }, false],
    ['register', 'email', { email: 'a@b.c', password: 'x' }, false],
    ['register', 'phone', { phone: '13912345678', code: '1', password: 'x' }, true],
    ['reset', 'email', { email: 'a@b.c', code: '1', password: 'x' }, true],
    ['reset', 'phone', { phone: '1391234567', code: '1', password: 'x' }, false],
  ] as const)('%s by %s with %j → %s', (mode, method, fields, ok) => {
    expect(canSubmit(mode, method, { ...none, ...fields })).toBe(ok);
  });
});

describe('hubBaseFrom', () => {
  const current = 'https://hub.current.example';
  it.each([
    ['', current],
    ['   ', current],
    ['https://hub.example.com/', 'https://hub.example.com'],
    [' http://127.0.0.1:8080 ', 'http://127.0.0.1:8080'],
    ['HTTPS://Hub.Example.com/api/', 'HTTPS://Hub.Example.com/api'],
    // Anything but an absolute http(s) address is refused rather than sent somewhere unexpected.
    ['hub.example.com', null],
    ['/api', null],
    ['ftp://hub.example.com', null],
    ['javascript:alert(1)', null],
    ['http://', null],
    ['http:hub.example.com', null],
  ])('%j → %j', (text, base) => expect(hubBaseFrom(text, current)).toBe(base));
});
