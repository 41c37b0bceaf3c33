// Reads SSE text the way the web client does: blocks end in "\n\n", lines in "\n",
// ":" lines are comments, data lines are joined without a separator. Records without
// data are skipped; data that is not JSON is kept as text in `raw`.

export function* parseSseText(text) {
  for (const block of text.split('\n\n')) {
    let event = '';
    let id;
    let data = null;
    for (const line of block.split('\n')) {
      if (line === '' || line.startsWith(':')) continue;
      const colon = line.indexOf(':');
      const field = colon === -1 ? line : line.slice(0, colon);
      let value = colon === -1 ? '' : line.slice(colon + 1);
      if (value.startsWith(' ')) value = value.slice(1);
      if (field === 'event') event = value;
      else if (field === 'id') id = value;
      else if (field === 'data') data = (data ?? '') + value;
    }
    if (data === null) continue;
    let parsed;
    try {
      parsed = JSON.parse(data);
    } catch {
      parsed = undefined;
    }
    yield { event, id, data: parsed, raw: data };
  }
}
