// Keys as the browser delivers them to a text area: the edit announced (beforeinput), made, then reported
// (input). A change event alone would skip the announcement the editor's plain-typing path reads.

export function typeKey(el: HTMLTextAreaElement, data: string | null, inputType = 'insertText') {
  el.dispatchEvent(new InputEvent('beforeinput', { inputType, data, bubbles: true, cancelable: true }));
  const at = el.selectionStart;
  if (inputType === 'insertText') el.setRangeText(data!, at, el.selectionEnd, 'end');
  else if (inputType === 'insertLineBreak') el.setRangeText('\n', at, el.selectionEnd, 'end');
  else el.setRangeText('', at - 1, at, 'end');
  el.dispatchEvent(new InputEvent('input', { inputType, data, bubbles: true }));
}

export function typeText(el: HTMLTextAreaElement, text: string) {
  for (const ch of text) typeKey(el, ch);
}
