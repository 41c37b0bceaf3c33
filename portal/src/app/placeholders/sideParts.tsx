// Stand-ins for the parts mounted beside the root component until they are built: the update dialogs,
// the listener for targets the bubble opens, and the in-page bubble of the browser.

export const UpdateDialog = () => null;
export const OpenTargetListener = () => null;
export const WebBubble = () => null;
