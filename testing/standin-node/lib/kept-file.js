// Reading back a file that a stand-in kept in its data folder, whatever stands at its name by now: opened
// without following a link and without waiting on a pipe, and checked to be a regular file of a sane size
// before a byte is read, so that a server always starts (a pipe there would hold it for ever, a link to
// /dev/zero would fill its memory).

import fs from 'node:fs';

/**
 * The file's text, or null when there is none. Throws an Error with a plain reason otherwise; its `code` is
 * "ENOTREG" for a link or anything else that is not a regular file, "EFBIG" for a file above `maxBytes`.
 */
export function readKeptFile(file, maxBytes) {
  let fd;
  try {
    fd = fs.openSync(file, fs.constants.O_RDONLY | fs.constants.O_NOFOLLOW | fs.constants.O_NONBLOCK);
  } catch (err) {
    if (err.code === 'ENOENT') return null;
    throw err.code === 'ELOOP' ? Object.assign(new Error('a link, not a regular file'), { code: 'ENOTREG' }) : err;
  }
  try {
    const info = fs.fstatSync(fd);
    if (!info.isFile()) throw Object.assign(new Error('not a regular file'), { code: 'ENOTREG' });
    if (info.size > maxBytes) throw Object.assign(new Error(`larger than ${maxBytes} bytes`), { code: 'EFBIG' });
    return fs.readFileSync(fd, 'utf8');
  } finally {
    fs.closeSync(fd);
  }
}

/**
 * Renames an unusable file out of the way, so that nothing written later replaces what it still holds; a
 * file set aside earlier in the same second keeps its name too.
 */
export function setAside(file) {
  const stamp = `${file}.broken-${Math.floor(Date.now() / 1000)}`;
  let aside = stamp;
  for (let n = 2; fs.existsSync(aside); n++) aside = `${stamp}-${n}`;
  fs.renameSync(file, aside);
  return aside;
}
