// Stand-in for the part mounted beside the root component until it is built: the update dialogs.

export const UpdateDialog = () => null;
