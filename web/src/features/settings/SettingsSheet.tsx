// The four categories of the settings sheet with every control bound to one key of the working
// copy, and the rules that disable the controls depending on others.
import type { ReactNode } from 'react';
import { metricsOrDefault } from '../../lib/format';
import type { AppSettings, PerformanceMetrics } from '../../lib/types';
import {
  ListBox,
  RadioOptions,
  SettingsBlock,
  SettingsCategory,
  SettingsGroup,
  ToggleBlock,
} from './settingsBlocks';
import { withKey } from './settingsCopies';

export interface SettingsSheetProps {
  working: AppSettings;
  onEdit(next: AppSettings): void;
  subscription: boolean;
  unpricedNotice: ReactNode;
  pricingSync: ReactNode;
  rebuild: ReactNode;
  update: ReactNode;
}

const APPEARANCES = [
  { value: 'retro', label: '复古' },
  { value: 'modern', label: '现代' },
  { value: 'liquid', label: '液态玻璃' },
] as const;

const WINDOW_LAYERS = [
  { value: 'top', label: '置于顶部' },
  { value: 'bottom', label: '置于底部' },
] as const;

const QUOTA_STYLES = [
  { value: 'week', label: '周额度' },
  { value: 'fiveHour', label: '5 小时额度' },
  { value: 'all', label: '全部' },
] as const;

const HISTORY_SCOPES = [
  { value: 'all', label: '全部历史' },
  { value: '30d', label: '最近 30 天' },
  { value: 'now', label: '从现在开始' },
] as const;

const METRICS: readonly { key: keyof PerformanceMetrics; label: string }[] = [
  { key: 'cpu', label: 'CPU' },
  { key: 'memory', label: '内存' },
  { key: 'disk', label: '磁盘' },
  { key: 'network', label: '网速' },
];

export function SettingsSheet(props: SettingsSheetProps) {
  const { working: w, onEdit } = props;
  const set = <K extends keyof AppSettings>(key: K) => (value: AppSettings[K]) =>
    onEdit(withKey(w, key, value));
  const monitorOff = w.taskbarMonitorEnabled === false;
  const performanceOff = w.performanceMonitorEnabled === false;
  const metrics = metricsOrDefault(w.performanceMetrics);
  return (
    <>
      <SettingsCategory id="basic" title="基础设置">
        <SettingsGroup id="appearance" title="启动与外观">
          <ToggleBlock
            title="随系统登录启动"
            description="默认开启，避免错过任务完成事件"
            checked={w.autostart === true}
            onChange={set('autostart')}
          />
          <SettingsBlock
            title="外观风格"
            className="appearance-setting"
            description="切换整套界面与音效表现；不会改变业务功能、页面内容或数据。"
          >
            <RadioOptions
              name="appearance"
              label="外观风格"
              className="layer-options appearance-options"
              choices={APPEARANCES}
              value={w.appearance}
              onChange={set('appearance')}
            />
          </SettingsBlock>
          <ToggleBlock
            title="音效反馈"
            description="任务、票据、历史分析和工作区操作使用本地机械音效；不会联网加载音频"
            checked={w.soundEnabled === true}
            onChange={set('soundEnabled')}
          />
        </SettingsGroup>
        <SettingsGroup id="desktop" title="桌面组件">
          <SettingsBlock title="组件层级" description="仅影响紧凑组件；账本和设置窗口保持普通层级。">
            <RadioOptions
              name="window-layer"
              label="组件层级"
              className="layer-options"
              choices={WINDOW_LAYERS}
              value={w.windowLayer}
              onChange={set('windowLayer')}
            />
          </SettingsBlock>
          <ToggleBlock
            title="推荐位置"
            description="保存后挂靠当前屏幕右侧，距离顶部 80px、右侧 0px，并固定组件"
            checked={w.recommendedPosition === true}
            onChange={set('recommendedPosition')}
          />
          <ToggleBlock
            title="允许拖动"
            description={
              w.recommendedPosition === true
                ? '推荐位置已启用，组件将保持固定'
                : '关闭后，紧凑组件将无法被拖动'
            }
            checked={w.allowDragging === true}
            disabled={w.recommendedPosition === true}
            onChange={set('allowDragging')}
          />
        </SettingsGroup>
      </SettingsCategory>

      <SettingsCategory id="features" title="功能设置">
        <SettingsGroup id="monitor" title="任务栏与性能">
          <ToggleBlock
            title="任务栏监视器"
            description="默认开启并锁定；组件停靠在任务栏左侧。蓝环为周额度，绿环为 5 小时额度。"
            checked={!monitorOff}
            onChange={set('taskbarMonitorEnabled')}
          />
          <ToggleBlock
            title="允许拖动任务栏监视器"
            description="关闭后锁定监视器位置；位置独立于Zorvane并自动保存。"
            checked={w.taskbarMonitorAllowDragging === true}
            disabled={monitorOff}
            onChange={set('taskbarMonitorAllowDragging')}
          />
          <div className="performance-settings">
            <ToggleBlock
              title="性能监控"
              description="在额度双环右侧显示本机性能；磁盘为读写活动率，网速为已连接物理网卡的上传与下载合计。"
              checked={!performanceOff}
              disabled={monitorOff}
              onChange={set('performanceMonitorEnabled')}
            />
            <SettingsBlock
              title="性能指标"
              className="performance-options-row"
              description="选择需要显示的指标，可多选或全部取消。"
            >
              <fieldset className="performance-options" aria-label="性能指标" disabled={monitorOff || performanceOff}>
                {METRICS.map(({ key, label }) => (
                  <label key={key} className={metrics[key] ? 'is-checked' : undefined}>
                    <input
                      type="checkbox"
                      aria-label={`监控${label}`}
                      checked={metrics[key]}
                      onChange={(e) =>
                        onEdit(withKey(w, 'performanceMetrics', { ...metrics, [key]: e.target.checked }))
                      }
                    />
                    <span>{label}</span>
                  </label>
                ))}
              </fieldset>
            </SettingsBlock>
          </div>
        </SettingsGroup>
        {props.subscription && (
          <SettingsGroup id="quota" title="额度显示">
            <SettingsBlock
              title="桌面组件显示样式"
              description="选择紧凑 CRT 显示周额度、5 小时额度或两个额度窗口。"
            >
              <ListBox
                label="桌面组件显示样式"
                choices={QUOTA_STYLES}
                value={w.quotaDisplayStyle}
                onChange={set('quotaDisplayStyle')}
              />
            </SettingsBlock>
          </SettingsGroup>
        )}
      </SettingsCategory>

      <SettingsCategory id="data" title="数据设置">
        <SettingsGroup id="pricing" title="金额与价格">
          <ToggleBlock
            title="等效金额"
            description="在总账汇总卡和消费记录中显示按官方 API Standard 普通上下文价格折算的美元参考金额；输出含推理明细不重复计费。"
            ariaLabel="显示等效金额"
            className="equivalent-cost-setting"
            checked={w.showEquivalentCost !== false}
            onChange={set('showEquivalentCost')}
            extra={props.unpricedNotice}
          />
          {props.pricingSync}
        </SettingsGroup>
        <SettingsGroup id="history" title="历史与隐私">
          <ToggleBlock
            title="保存任务标题"
            description="开启后，新记录会保存提示词首句摘要；不会回写旧记录"
            checked={w.includeTitles === true}
            onChange={set('includeTitles')}
          />
          <SettingsBlock
            title="历史导入范围"
            description="增量核对只读取新增内容；全部历史和最近 30 天均在后台分析，完成后通知。"
          >
            <ListBox
              label="历史导入范围"
              choices={HISTORY_SCOPES}
              value={w.historyScope}
              onChange={(value) => onEdit(withKey(w, 'historyScope', value as AppSettings['historyScope']))}
            />
          </SettingsBlock>
          {props.rebuild}
        </SettingsGroup>
      </SettingsCategory>

      <SettingsCategory id="version" title="版本设置">
        <SettingsGroup id="update" title="应用更新">
          {props.update}
        </SettingsGroup>
      </SettingsCategory>
    </>
  );
}
