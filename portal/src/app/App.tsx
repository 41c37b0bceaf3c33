import { useEffect, useState } from 'react';
import { shellVersion } from '../lib/shell';

// The frame's placeholder until the real app frame lands: it shows that the page loaded and whether the
// desktop shell answered.
export function App() {
  const [version, setVersion] = useState<string | null>(null);
  useEffect(() => {
    void shellVersion().then(setVersion);
  }, []);
  return (
    <main className="app-boot">
      <h1>VYAgent User Center</h1>
      <p data-testid="shell-version">{version ?? 'web'}</p>
    </main>
  );
}
