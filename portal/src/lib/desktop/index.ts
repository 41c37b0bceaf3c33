export * from './env';
export * from './bridge';
export * from './types';
export { setAvatar, useAvatar, AVATAR_KEY, AVATAR_EVENT } from './avatar';
export { saveBase64File, saveTextFile, saveBlobFile } from './download';
export { getDeviceId, DEVICE_ID_KEY } from './deviceId';
export { installLocalFileDrops, localFolderDrop } from './fileDrop';
