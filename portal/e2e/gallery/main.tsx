// A development-only page that shows every shared widget in its states, for screenshots of both themes.
import { StrictMode, useState } from 'react';
import { createRoot } from 'react-dom/client';
import '../../src/styles/index.css';
import './gallery.css';
import { I18nProvider } from '../../src/i18n';
import { LabelsProvider } from '../../src/ui/labels';
import {
  Badge,
  Breadcrumb,
  Button,
  Captcha,
  Card,
  ConfirmDialog,
  ConsoleButton,
  DataTable,
  EmptyState,
  ErrorState,
  ErrorText,
  Field,
  Icon,
  ICONS,
  KeyValue,
  LanguageSelect,
  PageSkeleton,
  PayChannelLabel,
  PinButton,
  Select,
  Spinner,
  StatusDot,
  TimeText,
  Tooltip,
} from '../../src/ui/widgets';
import { formatCost, formatMoney, formatTokens } from '../../src/ui/format';
import { DropdownMenu, MarkdownView } from '../../src/ui/markdown';
import { EntityIcon, fileIconFor, formatTokenCount, PromptDialog, RelativeTime } from '../../src/ui/common';

const params = new URLSearchParams(location.search);
const view = params.get('view');

const MARKDOWN = `## 回复示例

这里有 **粗体**、\`行内代码\` 和一个[链接](https://example.com)。质能方程 $E = mc^2$，以及：

$$
\\int_0^1 x^2\\,dx = \\frac{1}{3}
$$

\`\`\`ts
// 读取配置
const port: number = Number(process.env.PORT ?? 3001);
export async function start(name = "vy") { return \`\${name}:\${port}\`; }
\`\`\`

\`\`\`python
def greet(who):  # 打招呼
    return f"hi {who}" if who else None
\`\`\`

| 模型 | 上下文 | 价格 |
|---|---:|---|
| gpt-4o | 128K | $2.50 |
| qwen3.6 | 262K | ¥0.80 |

> 提示：<script>alert(1)</script> 这段 HTML 只会显示为文字。
`;

const ROWS = [
  { id: 1, name: 'office-pc', status: 'running', tokens: 1_530_000, cost: { costUsd: 0.42 } },
  { id: 2, name: 'build-server', status: 'waiting_approval', tokens: 98_200, cost: { costUsd: 0.0031 } },
  { id: 3, name: 'laptop', status: 'error', tokens: 0, cost: { costUsd: 0, unpriced: 3 } },
];

const FRUITS = [
  { value: 'gpt-4o', label: 'gpt-4o' },
  { value: 'claude', label: 'claude-sonnet-4' },
  { value: 'qwen', label: 'qwen3.6-plus', disabled: true },
];

function Gallery() {
  const [model, setModel] = useState('gpt-4o');
  const [pinned, setPinned] = useState(true);
  const [confirm, setConfirm] = useState(view === 'dialog');
  const [prompt, setPrompt] = useState(view === 'prompt');
  return (
    <main className="gallery">
      <header className="gallery-head">
        <h1>组件一览</h1>
        <Breadcrumb items={[{ label: '工作台', to: '/workspace' }, { label: '设备', to: '/fleets' }, { label: 'office-pc' }]} />
      </header>

      <section className="gallery-grid">
        <Card title="按钮" icon="play" tone="violet" extra={<Badge ok>在线</Badge>}>
          <div className="row">
            <Button>默认</Button>
            <Button variant="primary">主要</Button>
            <Button variant="accent">强调</Button>
            <Button variant="ghost">幽灵</Button>
            <Button variant="danger">删除</Button>
            <Button variant="success">完成</Button>
            <Button variant="primary" disabled>
              禁用
            </Button>
          </div>
          <div className="row" style={{ marginTop: 10 }}>
            <Button size="small">
              <Icon name="refresh" size={14} />
              小按钮
            </Button>
            <ConsoleButton>取消</ConsoleButton>
            <ConsoleButton variant="primary">保存</ConsoleButton>
            <ConsoleButton variant="danger" size="sm">
              删除
            </ConsoleButton>
            <ConsoleButton variant="ghost" size="sm">
              幽灵
            </ConsoleButton>
            <PinButton pinned={pinned} onToggle={() => setPinned(!pinned)} />
            <DropdownMenu
              title="更多"
              items={[
                { label: '重命名', icon: 'edit', onClick: () => {} },
                { label: '导出', icon: 'download', onClick: () => {}, disabled: true },
                { label: '当前', icon: 'check', onClick: () => {}, active: true },
                { label: '删除', icon: 'trash', danger: true, onClick: () => {} },
              ]}
            />
          </div>
        </Card>

        <Card title="表单" icon="edit" tone="blue">
          <Field label="邮箱" placeholder="name@example.com" hint="用于登录和接收通知" />
          <div className="row">
            <Select value={model} options={FRUITS} onChange={setModel} title="模型" searchable />
            <LanguageSelect />
            <Captcha base="http://127.0.0.1:9" onPick={() => {}} />
          </div>
          <p className="msg-err">密码至少 8 位</p>
          <p className="msg-ok">已保存</p>
          <div className="notice notice-warn">! 余额约可维持 3 天</div>
        </Card>

        <Card title="状态" icon="activity" tone="green">
          <div className="row">
            {['running', 'completed', 'waiting_approval', 'error', 'interrupted', 'proposed'].map((s) => (
              <span key={s} className="row">
                <StatusDot status={s} /> <span className="muted">{s}</span>
              </span>
            ))}
          </div>
          <KeyValue k="版本" v="0.3.25" />
          <KeyValue k="最后在线" v={<TimeText value="2024-05-01T09:07:00Z" />} />
          <KeyValue k="刚才" v={<RelativeTime iso={new Date(Date.now() - 3 * 60_000).toISOString()} />} />
          <KeyValue k="支付" v={<PayChannelLabel provider="vypay" channel="wechat" />} />
          <KeyValue k="用量" v={`${formatTokens(2_340_000)} · ${formatTokenCount(128_000)} · ${formatMoney(0.005, 'CNY', 7.2)}`} />
          <div className="row" style={{ marginTop: 8 }}>
            <Badge ok>已接入</Badge>
            <Badge>离线</Badge>
            <Tooltip content="提示文字在这里">
              <span className="muted">悬停看提示</span>
            </Tooltip>
            <EntityIcon kind="node" title="设备" /> <EntityIcon kind="project" />
          </div>
        </Card>

        <Card title="反馈" icon="info" tone="amber">
          <Spinner />
          <ErrorState onRetry={() => {}}>加载设备列表失败</ErrorState>
          <EmptyState action={<Button size="small" variant="primary">新建对话</Button>}>还没有对话</EmptyState>
          <ErrorText>网络错误</ErrorText>
        </Card>
      </section>

      <Card title="数据表" icon="list" tone="cyan">
        <DataTable
          columns={[
            { key: 'name', title: '设备', render: (r) => (
              <span className="row"><StatusDot status={r.status} />{r.name}</span>
            ) },
            { key: 'tokens', title: '用量', align: 'right', titleAttr: '输入与输出之和', render: (r) => formatTokens(r.tokens) },
            { key: 'cost', title: '费用', align: 'right', render: (r) => formatCost(r.cost) },
          ]}
          rows={ROWS}
          rowKey={(r) => r.id}
          onRowClick={() => {}}
        />
      </Card>

      <section className="gallery-grid">
        <Card title="Markdown" icon="markdown">
          <MarkdownView text={MARKDOWN} />
        </Card>
        <Card title="图标" icon="layers">
          <div className="gallery-icons">
            {Object.keys(ICONS).map((name) => (
              <div key={name} className="gallery-icon" title={name}>
                <Icon name={name} size={20} style={{ color: fileIconFor(name).name === name ? fileIconFor(name).color : undefined }} />
                <span>{name}</span>
              </div>
            ))}
          </div>
        </Card>
      </section>

      <Card title="页面骨架">
        <PageSkeleton />
      </Card>

      {confirm && (
        <ConfirmDialog
          title="删除对话"
          message="确认删除对话「周报」？此操作不可撤销。"
          danger
          onConfirm={() => setConfirm(false)}
          onClose={() => setConfirm(false)}
        />
      )}
      {prompt && (
        <PromptDialog title="重命名" defaultValue="周报" onConfirm={() => Promise.reject(new Error('名称已存在'))} onClose={() => setPrompt(false)} />
      )}
    </main>
  );
}

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <I18nProvider>
      <LabelsProvider>
        <Gallery />
      </LabelsProvider>
    </I18nProvider>
  </StrictMode>,
);
