// @vitest-environment jsdom
import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { ImportJobNotice } from '../../src/components/ImportJobNotice';
import { RuntimeNotice } from '../../src/components/RuntimeNotice';
import type { ImportProgress } from '../../src/lib/types';

const MIB = 1_048_576;

function job(over: Partial<ImportProgress> = {}): ImportProgress {
  return {
    jobId: 'job-1',
    status: 'running',
    scope: 'all',
    operation: 'initial',
    userInitiated: true,
    processedFiles: 3,
    totalFiles: 12,
    processedBytes: 0,
    totalBytes: 0,
    importedTurns: 0,
    message: null,
    ...over,
  };
}

function show(progress: ImportProgress) {
  const onCancel = vi.fn();
  const onDismiss = vi.fn();
  const view = render(<ImportJobNotice progress={progress} onCancel={onCancel} onDismiss={onDismiss} />);
  const notice = view.container.querySelector('aside')!;
  const part = (selector: string) => notice.querySelector(selector)!.textContent;
  return { onCancel, onDismiss, view, notice, part };
}

describe('ImportJobNotice', () => {
  it.each<[string, Partial<ImportProgress>, string, string]>([
    ['512 KiB of 3 MiB', { processedBytes: 512 * 1024, totalBytes: 3 * MIB }, '17%', '512 KB / 3.0 MB'],
    ['all of it', { processedBytes: 3 * MIB, totalBytes: 3 * MIB }, '100%', '3.0 MB / 3.0 MB'],
    ['more than all', { processedBytes: 4 * MIB, totalBytes: 3 * MIB }, '100%', '4.0 MB / 3.0 MB'],
    ['no bytes, running', { totalBytes: 0 }, '0%', '0 KB / 0 KB'],
    ['no bytes, finished', { status: 'complete', totalBytes: 0 }, '100%', '0 KB / 0 KB'],
    ['no bytes, failed', { status: 'error', totalBytes: 0 }, '100%', '0 KB / 0 KB'],
    ['0 turns', { status: 'complete', processedBytes: MIB, totalBytes: 2 * MIB }, '50%', '1.0 MB / 2.0 MB'],
    ['42 turns', { status: 'complete', processedBytes: MIB, totalBytes: 2 * MIB, importedTurns: 42 }, '50%', '1.0 MB / 2.0 MB · 42 笔'],
  ])('%s: percent, bar and sizes', (_name, over, percent, sizes) => {
    const { notice } = show(job(over));
    const footer = notice.querySelectorAll('.app-notice__footer > span');
    expect(footer[0].textContent).toBe(percent);
    expect(footer[1].textContent).toBe(sizes);
    const bar = screen.getByRole('progressbar', { name: '后台账本分析进度' });
    expect(bar.getAttribute('aria-valuenow')).toBe(percent.replace('%', ''));
    expect([bar.getAttribute('aria-valuemin'), bar.getAttribute('aria-valuemax')]).toEqual(['0', '100']);
    expect((bar.querySelector('i') as HTMLElement).style.width).toBe(percent);
  });

  it.each<[ImportProgress['status'], string, string, string, string]>([
    ['running', '后台分析中', 'status', 'polite', '取消'],
    ['complete', '分析完成', 'status', 'assertive', '知道了'],
    ['cancelled', '分析已取消', 'status', 'assertive', '知道了'],
    ['error', '分析失败', 'alert', 'assertive', '知道了'],
  ])('status %s: title, live region and button', (status, title, role, live, button) => {
    const { notice, part } = show(job({ status }));
    expect(part('.app-notice__title')).toBe(title);
    expect(notice.getAttribute('role')).toBe(role);
    expect(notice.getAttribute('aria-live')).toBe(live);
    expect(notice.className).toBe(`app-notice import-job-notice is-${status}`);
    expect(screen.getByRole('button').textContent).toBe(button);
    expect(notice.querySelector('.app-notice__lamp')!.getAttribute('aria-hidden')).toBe('true');
  });

  it('running: the button cancels; finished: it dismisses', () => {
    const running = show(job());
    fireEvent.click(screen.getByRole('button', { name: '取消' }));
    expect(running.onCancel).toHaveBeenCalledTimes(1);
    expect(running.onDismiss).not.toHaveBeenCalled();
    expect(screen.getByRole('button').className).toContain('is-cancel');
    running.view.rerender(
      <ImportJobNotice progress={job({ status: 'cancelled' })} onCancel={running.onCancel} onDismiss={running.onDismiss} />,
    );
    fireEvent.click(screen.getByRole('button', { name: '知道了' }));
    expect(running.onDismiss).toHaveBeenCalledTimes(1);
    expect(running.onCancel).toHaveBeenCalledTimes(1);
    expect(screen.getByRole('button').className).toContain('is-dismiss');
  });

  it.each<[Partial<ImportProgress>, string]>([
    [{ operation: 'initial', scope: 'all' }, '首次分析 · 全部历史'],
    [{ operation: 'incremental', scope: '30d' }, '增量核对 · 最近 30 天'],
    [{ operation: 'rebuild', scope: 'now' }, '完全重建 · 从现在开始'],
    [{ operation: 'other' as ImportProgress['operation'], scope: 'toString' as ImportProgress['scope'] }, ' · '],
  ])('operation and scope labels %o', (over, side) => {
    expect(show(job(over)).part('.app-notice__side')).toBe(side);
  });

  it('the message replaces the file count, as text', () => {
    expect(show(job()).part('.app-notice__message')).toBe('已处理 3 / 12 个日志文件');
    const failed = show(job({ status: 'error', message: '后台分析失败：<b>磁盘已满</b>' }));
    expect(failed.part('.app-notice__message')).toBe('后台分析失败：<b>磁盘已满</b>');
    expect(failed.notice.querySelector('b')).toBeNull();
  });
});

describe('RuntimeNotice', () => {
  it('an assertive alert with its header, the message as text and a dismiss button', () => {
    const onDismiss = vi.fn();
    const { container } = render(<RuntimeNotice message="无法读取 sessions：<i>权限不足</i>" onDismiss={onDismiss} />);
    const notice = screen.getByRole('alert');
    expect(notice.className).toBe('app-notice runtime-notice is-error');
    expect(notice.getAttribute('aria-live')).toBe('assertive');
    expect(notice.querySelector('.app-notice__title')!.textContent).toBe('数据读取失败');
    expect(notice.querySelector('.app-notice__side')!.textContent).toBe('CODEX RUNTIME');
    expect(notice.querySelector('.runtime-notice__message')!.textContent).toBe('无法读取 sessions：<i>权限不足</i>');
    expect(container.querySelector('i')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: '知道了' }));
    expect(onDismiss).toHaveBeenCalledTimes(1);
  });
});
