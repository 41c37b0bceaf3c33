export { CreateProjectDialog, type CreateProjectDialogProps } from './CreateProjectDialog';
export { DirectoryPicker, DIR_SEARCH_DELAY_MS, type DirectoryPickerProps } from './DirectoryPicker';
export { ProjectList, type ProjectListProps, type ProjectSummary } from './ProjectList';
export { ProjectManagerDialog, type ProjectManagerDialogProps } from './ProjectManagerDialog';
