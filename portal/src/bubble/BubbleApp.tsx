export function BubbleApp() {
  return <div className="bubble-ball" />;
}
