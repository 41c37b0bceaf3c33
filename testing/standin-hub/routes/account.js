import { badRequest } from '../http.js';

// The signed-in account, its pins, and the desktop download manifest.

const PIN_KINDS = ['nodes', 'projects', 'tasks'];

export function meView(u) {
  return { id: u.id, email: u.email, phone: u.phone, nickname: u.nickname, avatar: u.avatar, plan: u.plan, passwordSet: !!u.passwordHash, role: u.role };
}

/**
 * The desktop download manifest. Its file values come in the forms a real one mixes: paths inside the
 * download site's downloads folder, absolute https links (one with its scheme in capitals), and one
 * plain-http link on the Hub's own origin, which a browser must never be offered as an installer.
 */
export function desktopManifest(origin) {
  const dir = 'vyagent/desktop/0.3.25';
  const site = 'https://download.vyagent.example/downloads/' + dir;
  return {
    latest: { version: '0.3.25' },
    files: {
      'windows-x64': { setup: dir + '/VYAgent_0.3.25_x64-setup.exe' },
      'macos-arm64': { dmg: site + '/VYAgent_0.3.25_aarch64.dmg' },
      'macos-x64': { dmg: dir + '/VYAgent_0.3.25_x64.dmg' },
      'linux-x64': {
        deb: origin + '/downloads/' + dir + '/vyagent_0.3.25_amd64.deb',
        rpm: site.replace('https:', 'HTTPS:') + '/vyagent-0.3.25-1.x86_64.rpm',
        AppImage: dir + '/vyagent_0.3.25_amd64.AppImage',
      },
    },
  };
}

export function registerAccountRoutes(r, hub) {
  const s = hub.store;

  r.get('/me', ({ user }) => meView(user));

  r.patch('/me', ({ user, body = {} }) => {
    if ('nickname' in body) {
      const nickname = String(body.nickname ?? '').trim();
      if (nickname.length > 32) badRequest('昵称最多 32 个字符');
      user.nickname = nickname || null;
    }
    if ('avatar' in body) {
      if (body.avatar !== null && !/^data:image\//.test(String(body.avatar))) badRequest('头像必须是图片');
      user.avatar = body.avatar;
    }
    return meView(user);
  });

  r.get('/pins', ({ user }) => s.pins.get(user.id) ?? { nodes: [], projects: [], tasks: [] });

  r.put('/pins', ({ user, body = {} }) => {
    const pins = {};
    for (const kind of PIN_KINDS) {
      const list = body[kind] ?? [];
      if (!Array.isArray(list) || !list.every((x) => typeof x === 'string')) badRequest('置顶列表格式不正确');
      pins[kind] = list.slice(0, 200);
    }
    s.pins.set(user.id, pins);
    return pins;
  });

  r.get('/downloads/desktop', ({ origin }) => desktopManifest(origin), { auth: false });
}
