// Types for TypeScript tests that start the loopback SMTP receiver.

export interface ReceivedMail {
  from: string | null;
  to: string[];
  auth: { user: string; pass: string } | null;
  raw: string;
  headers: Record<string, string>;
  subject: string;
  text: string;
}

export interface SmtpReceiver {
  host: string;
  port: number;
  messages: ReceivedMail[];
  waitFor(count?: number): Promise<ReceivedMail[]>;
  stop(): Promise<void>;
}

export function startSmtpReceiver(options?: { host?: string }): Promise<SmtpReceiver>;
