// The community QR codes' images: which files are accepted, and reading one as a data URL.

export const SITE_QR_MAX_BYTES = 1_048_576;
export const SITE_QR_TYPES = ['image/png', 'image/jpeg', 'image/webp'] as const;
export const SITE_QR_ACCEPT = SITE_QR_TYPES.join(',');

/** The platforms offered for a new code; the names are the site's own Chinese texts in every language. */
export const SITE_QR_PRESETS: ReadonlyArray<{ id: string; name: string }> = [
  { id: 'wecom-group', name: '企业微信群' },
  { id: 'wechat-mp', name: '公众号' },
  { id: 'douyin', name: '抖音' },
  { id: 'channels', name: '视频号' },
  { id: 'kuaishou', name: '快手' },
  { id: 'xiaohongshu', name: '小红书' },
  { id: 'zhihu', name: '知乎' },
  { id: 'juejin', name: '掘金' },
];

export type QrImageErrorKey = 'admin.siteQrBadType' | 'admin.siteQrTooLarge' | 'admin.loadFailed';

export interface QrImageReport {
  /** Called before anything else once there is a file. */
  clearInfo: () => void;
  /** The dictionary key of why the file was refused or could not be read. */
  fail: (key: QrImageErrorKey) => void;
  /** The file was read: the earlier error goes. */
  clearError: () => void;
}

/** Why a file cannot be a QR image, checked before it is read; null when it can. */
export function qrFileProblem(file: Pick<File, 'type' | 'size'>): QrImageErrorKey | null {
  if (!(SITE_QR_TYPES as readonly string[]).includes(file.type)) return 'admin.siteQrBadType';
  if (file.size > SITE_QR_MAX_BYTES) return 'admin.siteQrTooLarge';
  return null;
}

/**
 * Reads a chosen image whole as a Base64 data URL and hands it to `onSuccess`; the image is sent as it is,
 * neither resized nor re-encoded. No file does nothing.
 */
export function readQrImage(file: File | null | undefined, onSuccess: (dataUrl: string) => void, report: QrImageReport): void {
  if (!file) return;
  report.clearInfo();
  const problem = qrFileProblem(file);
  if (problem) {
    report.fail(problem);
    return;
  }
  const reader = new FileReader();
  reader.onload = () => {
    report.clearError();
    onSuccess(String(reader.result ?? ''));
  };
  reader.onerror = () => report.fail('admin.loadFailed');
  reader.readAsDataURL(file);
}
