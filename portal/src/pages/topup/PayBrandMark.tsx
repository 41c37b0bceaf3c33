// The small coloured marks of the two payment apps, so that an option reads at a glance.

export function PayBrandMark({ brand }: { brand: 'wechat' | 'alipay' }) {
  if (brand === 'alipay') {
    return (
      <span className="pay-brand pay-brand-alipay" aria-hidden="true">
        支
      </span>
    );
  }
  return (
    <span className="pay-brand pay-brand-wechat" aria-hidden="true">
      <svg viewBox="0 0 24 24" width="14" height="14" fill="currentColor">
        <path d="M9.2 4C5.2 4 2 6.7 2 10c0 1.9 1 3.5 2.6 4.6L4 17l2.7-1.4c.8.2 1.6.4 2.5.4h.4a5.6 5.6 0 0 1-.2-1.5c0-3.3 3.1-6 7-6h.4C16 5.8 12.9 4 9.2 4z" />
        <path d="M22 14.5c0-2.6-2.6-4.8-5.7-4.8s-5.7 2.2-5.7 4.8 2.6 4.8 5.7 4.8c.7 0 1.3-.1 1.9-.3l2.1 1.1-.5-1.8c1.3-.9 2.2-2.2 2.2-3.8z" />
      </svg>
    </span>
  );
}
