// The two maintenance actions with their own busy flags: the price sync of the pricing group
// and the update check → download → install of the update group. Each failure stays where its
// action lives (the sync's notice, the update status) and every busy flag is cleared afterwards.

import { useCallback, useState } from 'react';
import { checkForUpdate, downloadUpdate, installUpdate, refreshPricing } from '../../lib/commands';
import type { UpdateCheckResult } from '../../lib/types';

export const UPDATE_IDLE_STATUS = '仅从 Zorvane官网检查更新';

export interface PriceSync {
  busy: boolean;
  message: string;
  sync(): Promise<void>;
}

export function usePriceSync(): PriceSync {
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState('');
  const sync = useCallback(async () => {
    setBusy(true);
    setMessage('正在获取官网价格…');
    try {
      await refreshPricing();
      setMessage('官网价格已同步');
    } catch (error) {
      setMessage(`同步失败，继续使用有效价格：${String(error)}`);
    } finally {
      setBusy(false);
    }
  }, []);
  return { busy, message, sync };
}

export interface UpdateFlow {
  result: UpdateCheckResult | null;
  status: string;
  busy: boolean;
  check(): Promise<void>;
  // Downloads, verifies and installs the version of the held result; the program then exits.
  install(): Promise<void>;
}

export function useUpdateFlow(): UpdateFlow {
  const [result, setResult] = useState<UpdateCheckResult | null>(null);
  const [status, setStatus] = useState(UPDATE_IDLE_STATUS);
  const [busy, setBusy] = useState(false);

  const check = useCallback(async () => {
    setBusy(true);
    setStatus('正在连接官方网站检查版本…');
    try {
      const answer = await checkForUpdate();
      setResult(answer);
      setStatus(
        answer.available
          ? `发现 v${answer.latestVersion}（${answer.displaySize}），可下载并安装`
          : `当前 v${answer.currentVersion} 已是最新版本`,
      );
    } catch (error) {
      setResult(null);
      setStatus(`检查失败：${String(error)}`);
    } finally {
      setBusy(false);
    }
  }, []);

  const version = result?.latestVersion ?? '';
  const install = useCallback(async () => {
    if (!version) return;
    setBusy(true);
    setStatus(`正在下载 v${version} 并校验安装包，请勿关闭应用…`);
    try {
      await downloadUpdate(version);
      setStatus('校验通过，应用即将退出；更新窗口将继续显示安装进度…');
      await installUpdate(version);
      setStatus('安装服务已启动，请等待应用退出…');
    } catch (error) {
      // The result stays, so the button still offers the same version.
      setStatus(`更新失败：${String(error)}`);
    } finally {
      setBusy(false);
    }
  }, [version]);

  return { result, status, busy, check, install };
}
