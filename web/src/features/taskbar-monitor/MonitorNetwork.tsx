import { memo, useLayoutEffect, useRef } from 'react';
import { formatRate } from '../../lib/format';
import { writeAttribute, writeText, type AnswerFeed } from './answerFeed';

export interface MonitorNetworkProps {
  up: string;
  down: string;
  // After the rates: why they are not shown, or nothing.
  suffix: string;
  // While the rates are shown: each new answer's rates are written onto the block without a
  // render.
  feed?: AnswerFeed;
}

function networkLabel(up: string, down: string, suffix: string): string {
  return `网速 上传 ${up}，下载 ${down}${suffix}`;
}

// The upload and download rates, one a line.
export const MonitorNetwork = memo(function MonitorNetwork({ up, down, suffix, feed }: MonitorNetworkProps) {
  const root = useRef<HTMLDivElement>(null);
  const upLine = useRef<HTMLSpanElement>(null);
  const downLine = useRef<HTMLSpanElement>(null);

  useLayoutEffect(() => {
    if (!feed) return undefined;
    return feed.subscribe(() => {
      const nextUp = formatRate(feed.reading('uploadBytesPerSecond'));
      const nextDown = formatRate(feed.reading('downloadBytesPerSecond'));
      writeAttribute(root.current, 'aria-label', networkLabel(nextUp, nextDown, suffix));
      writeText(upLine.current, `↑ ${nextUp}`);
      writeText(downLine.current, `↓ ${nextDown}`);
    });
  }, [feed, suffix]);

  return (
    <div ref={root} className="monitor-network" role="img" aria-label={networkLabel(up, down, suffix)}>
      {/* One text a line: the written readings and React's own renders change the same node. */}
      <span ref={upLine} aria-hidden="true">{`↑ ${up}`}</span>
      <span ref={downLine} aria-hidden="true">{`↓ ${down}`}</span>
    </div>
  );
});
