export { NodeSettingsDialog, firstSection, type NodeSettingsDialogProps, type NodeSettingsSection } from './NodeSettingsDialog';
export { LlmBalanceDialog, type LlmBalanceDialogProps } from '../llm/LlmBalanceDialog';
export {
  capabilitiesFor,
  DEFAULT_PROVIDER_TIMEOUT_SECONDS,
  guessCapabilities,
  mergeModelMeta,
  MODEL_CAPABILITIES,
  PROVIDER_PRESETS,
  toggleCapability,
  VISION_MODEL_PREFIXES,
} from './providers';
