export { ImageEditor, type ImageEditorProps } from './ImageEditor';
export { cropPixels, dragCrop, encodeEdit, outputType, sizeFromHeight, sizeFromWidth, type ImageEditState } from './imageEdit';
