// @vitest-environment jsdom
import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { BootScreen } from '../../src/app/BootScreen';
import { onboardingPercent, OnboardingScreen } from '../../src/app/OnboardingScreen';
import type { ImportProgress } from '../../src/lib/types';

function progress(processedFiles: number, totalFiles: number, message: string | null = null): ImportProgress {
  return {
    jobId: 'job-1',
    status: 'running',
    scope: 'all',
    operation: 'initial',
    userInitiated: true,
    processedFiles,
    totalFiles,
    processedBytes: 0,
    totalBytes: 0,
    importedTurns: 0,
    message,
  };
}

describe('boot screen', () => {
  it.each([
    ['', '█正在启动 Zorvane…'],
    ['无法读取账本：database is locked', '█正在启动 Zorvane…无法读取账本：database is locked'],
  ])('with the error %j', (error, text) => {
    const { container } = render(<BootScreen error={error} />);
    expect(container.textContent).toBe(text);
    expect(container.querySelectorAll('small')).toHaveLength(error ? 1 : 0);
  });
});

describe('first-run screen', () => {
  it.each([
    [null, 0],
    [progress(0, 0), 0],
    [progress(3, 12), 25],
    [progress(1, 8), 13],
    [progress(12, 12), 100],
  ])('progress %j is %i %', (p, percent) => {
    expect(onboardingPercent(p)).toBe(percent);
  });

  it('starts with all history, titles off, and the note only for a backward look', () => {
    render(<OnboardingScreen progress={null} onComplete={async () => {}} />);
    expect(screen.getByText('全部历史').closest('label')?.className).toBe('is-checked');
    expect((screen.getByRole('checkbox') as HTMLInputElement).checked).toBe(false);
    expect(screen.getByText('后台分析模式')).toBeTruthy();
    fireEvent.click(screen.getByText('从现在开始'));
    expect(screen.queryByText('后台分析模式')).toBeNull();
    fireEvent.click(screen.getByText('最近 30 天'));
    expect(screen.getByText('后台分析模式')).toBeTruthy();
  });

  it('while starting: the button waits and the progress shows; a failure keeps the choices', async () => {
    let fail: (reason: string) => void = () => {};
    const calls: Array<[string, boolean]> = [];
    const { rerender } = render(
      <OnboardingScreen
        progress={null}
        onComplete={(scope, titles) => {
          calls.push([scope, titles]);
          return new Promise((_resolve, reject) => (fail = reject));
        }}
      />,
    );
    fireEvent.click(screen.getByText('从现在开始'));
    fireEvent.click(screen.getByText('显示任务标题'));
    fireEvent.click(screen.getByText('开始营业 →'));
    expect(calls).toEqual([['now', true]]);
    const button = screen.getByText('正在启动后台分析…') as HTMLButtonElement;
    expect(button.disabled).toBe(true);
    expect(screen.getByText('正在启动后台账本分析…')).toBeTruthy();
    rerender(<OnboardingScreen progress={progress(3, 12, '正在分析 3 / 12')} onComplete={async () => {}} />);
    expect((document.querySelector('.import-progress span') as HTMLElement).style.width).toBe('25%');
    expect(screen.getByText('正在分析 3 / 12')).toBeTruthy();

    await act(async () => fail('已有后台账本分析正在进行'));
    expect(screen.getByRole('alert').textContent).toBe('无法启动后台分析：已有后台账本分析正在进行');
    expect((screen.getByText('开始营业 →') as HTMLButtonElement).disabled).toBe(false);
    expect(screen.getByText('从现在开始').closest('label')?.className).toBe('is-checked');
    expect((screen.getByRole('checkbox') as HTMLInputElement).checked).toBe(true);
    expect(document.querySelector('.import-progress')).toBeNull();
  });
});
