// Server-sent events as the local node writes them: blocks end with "\n\n", lines with "\n". The framing
// works on decoded text, so a block may arrive split at any byte, even inside a multi-byte character.

export interface SseRecord {
  id?: string;
  event?: string;
  data?: string;
}

const LF = 10;
const COLON = 58;
const SPACE = 32;

/**
 * Streaming framing over decoded text. A block ends at "\n\n", which is the empty line that closes the
 * block's last record, so the text is read line by line in one pass: the same records, at the same moment,
 * as cutting out each block and parsing it, without copying any block. Only an incomplete last line is
 * held, as fragments joined once its line end arrives.
 *
 * Within a record: a line beginning ":" is a comment; otherwise the field name is the text before the
 * first ":" (the whole line when there is none) and the value the text after it with one leading space
 * removed. "data" lines are joined without a separator (the node splits one JSON text over several lines,
 * never two texts), "event" and "id" are kept, other fields are ignored. A record is handed over at the
 * empty line that ends it when it has an event or data.
 */
export class SseTextParser {
  private fragments: string[] = [];
  private id: string | undefined = undefined;
  private event: string | undefined = undefined;
  private data: string | undefined = undefined;

  constructor(private readonly onRecord: (record: SseRecord) => void) {}

  push(text: string): void {
    let lf = text.indexOf('\n');
    if (lf === -1) {
      if (text !== '') this.fragments.push(text);
      return;
    }
    let input = text;
    if (this.fragments.length > 0) {
      const held = this.fragments.length === 1 ? this.fragments[0]! : this.fragments.join('');
      this.fragments = [];
      input = held + text;
      lf += held.length;
    }
    // One loop with the field names matched by character codes: this runs for every line of every stream.
    let pos = 0;
    while (lf !== -1) {
      if (lf === pos) {
        this.close();
      } else {
        const first = input.charCodeAt(pos);
        if (
          first === 100 /* d */ &&
          input.charCodeAt(pos + 1) === 97 /* a */ &&
          input.charCodeAt(pos + 2) === 116 /* t */ &&
          input.charCodeAt(pos + 3) === 97 /* a */ &&
          (pos + 4 === lf || input.charCodeAt(pos + 4) === COLON)
        ) {
          const value = fieldValue(input, pos + 4, lf);
          if (this.data !== undefined) {
            this.data += value;
          } else if (input.charCodeAt(lf + 1) === LF) {
            // A lone data line followed at once by the empty line: the usual record, ended here.
            this.onRecord({ id: this.id, event: this.event, data: value });
            this.id = this.event = undefined;
            lf++;
          } else {
            this.data = value;
          }
        } else if (
          first === 101 /* e */ &&
          input.charCodeAt(pos + 1) === 118 /* v */ &&
          input.charCodeAt(pos + 2) === 101 /* e */ &&
          input.charCodeAt(pos + 3) === 110 /* n */ &&
          input.charCodeAt(pos + 4) === 116 /* t */ &&
          (pos + 5 === lf || input.charCodeAt(pos + 5) === COLON)
        ) {
          this.event = fieldValue(input, pos + 5, lf);
        } else if (
          first === 105 /* i */ &&
          input.charCodeAt(pos + 1) === 100 /* d */ &&
          (pos + 2 === lf || input.charCodeAt(pos + 2) === COLON)
        ) {
          this.id = fieldValue(input, pos + 2, lf);
        }
        // Anything else (a ":" comment, another field) is ignored.
      }
      pos = lf + 1;
      lf = input.indexOf('\n', pos);
    }
    if (pos < input.length) this.fragments.push(input.slice(pos));
  }

  /** Ends the text and the record that is still open, as the end of a block does. */
  flush(): void {
    this.push('\n');
    this.close();
  }

  private close(): void {
    if (this.event !== undefined || this.data !== undefined) {
      // One object shape for every record keeps the consumers' property reads fast.
      this.onRecord({ id: this.id, event: this.event, data: this.data });
    }
    this.id = this.event = this.data = undefined;
  }
}

/** The field's value: the text after the ":", with one leading space removed. */
function fieldValue(text: string, nameEnd: number, lineEnd: number): string {
  if (nameEnd >= lineEnd) return '';
  let start = nameEnd + 1;
  if (text.charCodeAt(start) === SPACE) start++;
  return start >= lineEnd ? '' : text.slice(start, lineEnd);
}

/**
 * The records of one block (the text between two "\n\n" separators); a record still open at the end of
 * the block counts as if an empty line followed. The same reader as the streams use.
 */
export function parseSseBlock(block: string): SseRecord[] {
  const records: SseRecord[] = [];
  const parser = new SseTextParser((r) => records.push(r));
  parser.push(block);
  parser.flush();
  return records;
}

/** Decodes bytes as UTF-8 in streaming mode and hands every record of every complete block to `onRecord`. */
export class SseDecoder {
  private readonly decoder = new TextDecoder('utf-8');
  private readonly text: SseTextParser;

  constructor(onRecord: (record: SseRecord) => void) {
    this.text = new SseTextParser(onRecord);
  }

  push(bytes: Uint8Array): void {
    this.text.push(this.decoder.decode(bytes, { stream: true }));
  }
}

/** The JSON of a record's data; undefined for a record without data or with data that is not JSON. */
export function recordJson(record: SseRecord): unknown {
  if (record.data === undefined) return undefined;
  try {
    return JSON.parse(record.data);
  } catch {
    return undefined;
  }
}
